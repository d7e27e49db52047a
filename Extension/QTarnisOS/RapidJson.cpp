/*
 * Parses JSON text into RapidJSON documents with a size cap and a nesting-depth cap, and turns
 * RapidJSON's failed preconditions into exceptions. parse_json runs a Reader whose events go
 * through DepthLimitedHandler into Document::Populate, so the document is replaced only after a
 * parse succeeds. The string overload first cuts the text at its first NUL. json_parse_error_text
 * gives its own message for the termination code that the two caps produce.
 */
#include "QTarnisOS/RapidJson.h"

#include <cstring>

namespace JsonMsg {

void rapidjson_assertion_failed(const char* condition) {
    // Called through the RAPIDJSON_ASSERT macro. Throwing here unwinds out of RapidJSON instead of
    // aborting the process.
    throw JsonAssertion(std::string("JSON value used against its kind: ") + condition);
}

namespace {

// Hands the parser's events to the document and stops the parse once arrays and objects nest
// deeper than kMaxJsonDepth, before the recursion can exhaust the stack.
class DepthLimitedHandler {
public:
    explicit DepthLimitedHandler(rapidjson::Document& doc) : m_doc(doc) {}

    bool Null() { return m_doc.Null(); }
    bool Bool(bool b) { return m_doc.Bool(b); }
    bool Int(int i) { return m_doc.Int(i); }
    bool Uint(unsigned u) { return m_doc.Uint(u); }
    bool Int64(std::int64_t i) { return m_doc.Int64(i); }
    bool Uint64(std::uint64_t u) { return m_doc.Uint64(u); }
    bool Double(double d) { return m_doc.Double(d); }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool copy) {
        return m_doc.RawNumber(str, length, copy);
    }
    bool String(const char* str, rapidjson::SizeType length, bool copy) { return m_doc.String(str, length, copy); }
    bool Key(const char* str, rapidjson::SizeType length, bool copy) { return m_doc.Key(str, length, copy); }
    // enter() counts the level before it is checked. When it returns false, the Reader stops the
    // parse with kParseErrorTermination.
    bool StartObject() { return enter() && m_doc.StartObject(); }
    bool EndObject(rapidjson::SizeType count) {
        // Closing a container lowers the count, so m_depth is always the number of arrays and
        // objects still open.
        --m_depth;
        return m_doc.EndObject(count);
    }
    bool StartArray() { return enter() && m_doc.StartArray(); }
    bool EndArray(rapidjson::SizeType count) {
        --m_depth;
        return m_doc.EndArray(count);
    }

private:
    // With kMaxJsonDepth at 512, the 512th nested '[' is accepted and the 513th is refused.
    bool enter() { return ++m_depth <= kMaxJsonDepth; }

    rapidjson::Document& m_doc;
    unsigned m_depth = 0;
};

}  // namespace

rapidjson::ParseResult parse_json(rapidjson::Document& doc, const char* text, std::size_t length) {
    if (length > kMaxJsonTextBytes) {
        // The text is refused at offset 0 without being read, and doc keeps its old value.
        return rapidjson::ParseResult(rapidjson::kParseErrorTermination, 0);
    }
    rapidjson::ParseResult result;
    // Populate takes the parsed value only when this generator returns true. A failed parse
    // therefore leaves the document unchanged.
    auto generator = [&](rapidjson::Document& target) {
        rapidjson::MemoryStream memory(text, length);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
        DepthLimitedHandler handler(target);
        rapidjson::Reader reader;
        // result is captured by reference so that the outer function can return it. Its offset
        // counts bytes from the start of text.
        result = reader.Parse<kJsonParseFlags>(input, handler);
        return !result.IsError();
    };
    doc.Populate(generator);
    return result;
}

rapidjson::ParseResult parse_json(rapidjson::Document& doc, const std::string& text) {
    // Example: for the bytes "{}\0x", memchr finds the NUL at index 2, so only "{}" is parsed.
    const void* nul = std::memchr(text.data(), '\0', text.size());
    const std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()) : text.size();
    return parse_json(doc, text.data(), length);
}

std::string json_parse_error_text(const rapidjson::ParseResult& result) {
    // Only the size cap and the depth handler produce this code under kJsonParseFlags, so either
    // one is the cause.
    if (result.Code() == rapidjson::kParseErrorTermination) {
        return "JSON text too large or nested too deeply.";
    }
    return rapidjson::GetParseError_En(result.Code());
}

}  // namespace JsonMsg
