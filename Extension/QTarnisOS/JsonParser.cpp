/*
 * Reads and builds JSON on one class. load() parses into m_document and moves the parsed value
 * into m_root. Every getter then goes through member(), which looks up a key of that root object,
 * and converts the member it finds or falls back to an empty result. The builder methods work on
 * m_document directly, so begin_object() must come before add_member(), and to_string() never
 * shows a loaded root. array_member_number_texts walks the raw text with a streaming handler
 * instead, so the numbers keep the exact texts they were written with.
 */
#include "QTarnisOS/JsonParser.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace JsonMsg {

namespace {

// An array member element by element; an absent member or one of another kind reads as empty.
template <typename T, typename Convert>
void read_array(const rapidjson::Value* value, std::vector<T>& out, Convert&& convert) {
    // Cleared first, so an absent or non-array member leaves no stale entries from an earlier
    // call.
    out.clear();
    if (!value || !value->IsArray()) {
        return;
    }
    out.reserve(value->Size());
    for (const auto& element : value->GetArray()) {
        out.push_back(convert(element));
    }
}

}  // namespace

JsonParser::JsonParser() = default;
JsonParser::~JsonParser() = default;

bool JsonParser::load(const std::string& text, const std::string& msg_type) {
    // m_root is reassigned only after a successful parse, so a failed load keeps the previous root
    // readable.
    if (parse_json(m_document, text).IsError()) {
        return false;
    }
    m_root = static_cast<rapidjson::Value&>(m_document);  // moves; the document is null again
    if (!msg_type.empty()) {
        const rapidjson::Value* type = member("msg_type");
        // An absent or non-string "msg_type" passes; only a string that differs rejects. A
        // rejected load leaves m_empty unchanged.
        if (type && type->IsString() && value_to_string(*type) != msg_type) {
            return false;
        }
    }
    m_empty = false;
    return true;
}

const rapidjson::Value* JsonParser::member(const std::string& key) const {
    if (!m_root.IsObject()) {
        return nullptr;
    }
    // StringRef from c_str() measures the key with strlen, so a key with an embedded NUL is
    // matched only up to that NUL. FindMember scans in order and returns the first match.
    const auto it = m_root.FindMember(rapidjson::StringRef(key.c_str()));
    return it == m_root.MemberEnd() ? nullptr : &it->value;
}

bool JsonParser::has_member(const std::string& key) const { return member(key) != nullptr; }

bool JsonParser::is_array(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsArray();
}

bool JsonParser::is_bool(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsBool();
}

bool JsonParser::is_string(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsString();
}

bool JsonParser::is_int(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsInt();
}

bool JsonParser::has_nonzero_int(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    if (!v) {
        return false;
    }
    if (v->IsInt()) {
        return v->GetInt() != 0;
    }
    if (v->IsUint()) {
        return v->GetUint() != 0;
    }
    if (v->IsInt64()) {
        // Reached only for values outside both 32-bit ranges. 4294967296 (2^32) has zero low bits
        // and so reads as zero.
        return static_cast<std::uint32_t>(v->GetInt64()) != 0;
    }
    if (v->IsUint64()) {
        return static_cast<std::uint32_t>(v->GetUint64()) != 0;
    }
    // Tests the low half of the IEEE bit pattern, not the value. For example, 0.5 is
    // 0x3FE0000000000000, whose low 32 bits are zero, so it reads as zero.
    if (v->IsDouble()) {
        const double d = v->GetDouble();
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        return static_cast<std::uint32_t>(bits) != 0;
    }
    if (v->IsString()) {
        return v->GetStringLength() != 0;
    }
    if (v->IsArray()) {
        return !v->Empty();
    }
    if (v->IsObject()) {
        return v->MemberCount() != 0;
    }
    return false;  // true, false, null
}

std::string JsonParser::value_to_string(const rapidjson::Value& value) {
    return value.IsString() ? std::string(value.GetString()) : std::string();
}

JsonParser::GivenCount JsonParser::given_count(const std::string& key, std::uint32_t& count) const {
    const rapidjson::Value* v = member(key);
    // A non-empty text such as "3" passes this guard but is not a Uint, so it gives wrong_kind. A
    // number 0 gives nothing, while -1, 2.5 or 0.0 give wrong_kind.
    if (!v || (!v->IsNumber() && !has_nonzero_int(key))) {
        return GivenCount::nothing;
    }
    if (!v->IsUint()) {
        return GivenCount::wrong_kind;
    }
    if (v->GetUint() == 0) {
        return GivenCount::nothing;
    }
    // count is written only on this path; both other outcomes leave the caller's value untouched.
    count = v->GetUint();
    return GivenCount::count;
}

std::string JsonParser::get_string(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v ? value_to_string(*v) : std::string();
}

std::uint32_t JsonParser::get_uint(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsUint() ? v->GetUint() : 0;
}

std::int32_t JsonParser::get_int(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsInt() ? v->GetInt() : 0;
}

std::uint64_t JsonParser::get_uint64(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsUint64() ? v->GetUint64() : 0;
}

bool JsonParser::get_bool(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsTrue();
}

void JsonParser::get_double_array(const std::string& key, std::vector<double>& out) const {
    read_array(member(key), out,
               [](const rapidjson::Value& element) { return element.IsNumber() ? element.GetDouble() : 0.0; });
}

void JsonParser::get_uint_array(const std::string& key, std::vector<std::uint32_t>& out) const {
    read_array(member(key), out, [](const rapidjson::Value& element) -> std::uint32_t {
        if (element.IsUint()) {
            return element.GetUint();
        }
        if (element.IsInt()) {
            return static_cast<std::uint32_t>(element.GetInt());
        }
        return 0;
    });
}

void JsonParser::get_string_array(const std::string& key, std::vector<std::string>& out) const {
    // value_to_string doubles as the converter, so non-string elements become empty texts and keep
    // their positions.
    read_array(member(key), out, value_to_string);
}

std::vector<std::string> JsonParser::get_string_array(const std::string& key) const {
    std::vector<std::string> out;
    get_string_array(key, out);
    return out;
}

// Replaces the whole document, discarding members added before and any value left over from
// parsing.
void JsonParser::begin_object() { m_document.Parse("{}"); }

void JsonParser::add_member(const std::string& key, const std::string& value) {
    if (!m_document.IsObject()) {
        throw std::logic_error("JsonParser::add_member before begin_object");
    }
    auto& allocator = m_document.GetAllocator();
    // The copying constructors put both texts into the document's allocator, so the caller's
    // strings may go away afterwards.
    rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator);
    rapidjson::Value text(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator);
    // AddMember does not look for an existing name; adding one key twice gives two members.
    m_document.AddMember(name, text, allocator);
}

std::string JsonParser::to_string(bool pretty) const {
    rapidjson::StringBuffer buffer;
    if (pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        m_document.Accept(writer);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        m_document.Accept(writer);
    }
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string json_value_to_text(const rapidjson::Value& value) {
    if (!value.IsObject() && !value.IsArray()) {
        return std::string();
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

namespace {

// Collects the number texts of one top-level array member while a reader walks the text.
class ArrayMemberNumberTexts : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ArrayMemberNumberTexts> {
public:
    explicit ArrayMemberNumberTexts(const std::string& key) : m_key(key) {}

    bool Key(const char* text, rapidjson::SizeType length, bool) {
        // Matches only keys of the top-level object (depth 1), and only the first such key,
        // because m_member_seen blocks later duplicates.
        m_next_is_member = m_depth == 1 && !m_member_seen && m_key.compare(0, std::string::npos, text, length) == 0;
        m_member_seen = m_member_seen || m_next_is_member;
        return true;
    }
    // Depth 2 means directly inside the matched array; numbers in arrays or objects nested within
    // it are skipped.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        if (m_inside && m_depth == 2) {
            m_texts.emplace_back(text, length);
        }
        m_next_is_member = false;
        return true;
    }
    // The base handler routes null, booleans and strings here. Clearing the flag stops a key
    // followed by a scalar from marking a later array.
    bool Default() {
        m_next_is_member = false;
        return true;
    }
    bool StartObject() { return enter(false); }
    // Only an array that is the matched key's own value sets m_inside; an object value never does.
    bool StartArray() { return enter(m_depth == 1 && m_next_is_member); }
    bool EndObject(rapidjson::SizeType) { return leave(); }
    bool EndArray(rapidjson::SizeType) { return leave(); }

    std::vector<std::string> take() { return std::move(m_texts); }

private:
    bool enter(bool member) {
        m_inside = m_inside || member;
        m_next_is_member = false;
        // Returning false past the depth limit aborts the parse, which the caller turns into an
        // empty result.
        return ++m_depth <= kMaxJsonDepth;
    }
    bool leave() {
        // Returning to depth 1 means the member's array has closed, so later top-level arrays
        // collect nothing.
        if (--m_depth == 1) {
            m_inside = false;
        }
        return true;
    }

    // A reference to the caller's key: the handler must not outlive that string, which holds
    // inside array_member_number_texts.
    const std::string& m_key;
    std::vector<std::string> m_texts;
    unsigned m_depth = 0;
    bool m_member_seen = false;
    bool m_next_is_member = false;
    bool m_inside = false;
};

}  // namespace

std::vector<std::string> array_member_number_texts(const std::string& text, const std::string& key) {
    // find gives npos when there is no NUL, and min then falls back to the full size.
    const std::size_t length = std::min(text.find('\0'), text.size());
    if (length > kMaxJsonTextBytes) {
        return {};
    }
    rapidjson::MemoryStream memory(text.data(), length);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
    ArrayMemberNumberTexts handler(key);
    rapidjson::Reader reader;
    if (reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(input, handler).IsError()) {
        return {};
    }
    return handler.take();
}

}  // namespace JsonMsg
