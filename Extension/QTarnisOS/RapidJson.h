#pragma once
// The one way into RapidJSON for the service client: include this header, never <rapidjson/...>
// directly, so that every translation unit sees the same configuration (anything else would break
// the one-definition rule for RapidJSON's inline code).
//
// RapidJSON checks its preconditions with assert(), which aborts the process (or, in a release
// build, reads the wrong member of its value union). Everything the client reads comes from the
// service or from the user, so a broken precondition must never take the process down: here it
// throws JsonMsg::JsonAssertion instead. The readers check every value's kind before reading it;
// this is the second line of defence.

#include <stdexcept>
#include <string>

namespace JsonMsg {

// A RapidJSON precondition failed; the text names the broken condition.
class JsonAssertion : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void rapidjson_assertion_failed(const char* condition);

}  // namespace JsonMsg

#ifdef RAPIDJSON_ASSERT
#error "RapidJSON was configured before QTarnisOS/RapidJson.h; include this header first"
#endif
#define RAPIDJSON_ASSERT(x) ((x) ? static_cast<void>(0) : ::JsonMsg::rapidjson_assertion_failed(#x))
#define RAPIDJSON_HAS_STDSTRING 1

// RapidJSON 1.1.0's internal stacks start as null pointers and compute "null + size" before their
// first allocation. That is harmless in practice, but clang's pointer-overflow check stops the
// sanitizer and fuzz builds on it; the check stays on for all code but RapidJSON's own.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <utility>
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

namespace JsonMsg {

// Deepest nesting of arrays and objects that a parse accepts. RapidJSON parses and writes
// recursively, so a text of a million '[' would overflow the stack; no service payload nests
// deeper than a handful of levels.
constexpr unsigned kMaxJsonDepth = 512;

// The parse flags of every reading. RapidJSON's fast number reading can be one unit in the last
// place off; its full-precision reading would be exact but does undefined arithmetic on some
// long numbers (found by fuzzing), so it is not used.
constexpr unsigned kJsonParseFlags = rapidjson::kParseDefaultFlags;

// Largest JSON text the client parses, in bytes: the largest message the TCP result channel
// accepts. RapidJSON keeps string lengths in 32 bits, so a cap below 4 GiB is needed anyway.
constexpr std::size_t kMaxJsonTextBytes = std::size_t{512} * 1024 * 1024;

// Parses the first `length` bytes of `text` into `doc` with kJsonParseFlags (strict), refusing
// texts over kMaxJsonTextBytes and nesting deeper than kMaxJsonDepth. On failure the document
// keeps its previous value and the result holds the error. A refused size or depth is reported
// as kParseErrorTermination, which no other parse of the client produces.
rapidjson::ParseResult parse_json(rapidjson::Document& doc, const char* text, std::size_t length);
// The text up to its first NUL character, as every parse of the client reads its input.
rapidjson::ParseResult parse_json(rapidjson::Document& doc, const std::string& text);

// RapidJSON's English description of a parse error ("Invalid value." ...), or our own text for
// a refused size or depth.
std::string json_parse_error_text(const rapidjson::ParseResult& result);

}  // namespace JsonMsg
