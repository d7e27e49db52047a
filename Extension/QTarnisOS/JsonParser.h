#pragma once
// JsonParser: the small wrapper over a RapidJSON document through which the service client reads
// every JSON text it meets (replies, result payloads, received result messages, the user's
// parameter texts) and builds the two small key-and-query bodies.
//
// Two faces, never mixed on one instance:
//  - reader: load() parses a text and keeps its value as the root; every read looks up a member
//    of that root object by key and returns a copy or a yes/no test. A root that is not an object
//    reads as an object without members; a missing member or one of another kind gives the
//    read's empty result (empty text, 0, false, empty vector). No read can fail on service data.
//  - builder: begin_object() makes the document an empty object, add_member() appends string
//    members, to_string() writes the document.

#include "QTarnisOS/RapidJson.h"

#include <cstdint>
#include <string>
#include <vector>

namespace JsonMsg {

class JsonParser {
public:
    JsonParser();
    JsonParser(const JsonParser&) = delete;
    JsonParser& operator=(const JsonParser&) = delete;
    ~JsonParser();

    // Parses `text` up to its first NUL. True when it parsed and, for a non-empty `msg_type`, the
    // root's "msg_type" string (when it has one) equals it. On a parse error the root is left as
    // it was; on a message-type mismatch the root holds the new value but the load reports false.
    bool load(const std::string& text, const std::string& msg_type = std::string());

    bool has_member(const std::string& key) const;
    bool is_array(const std::string& key) const;
    bool is_bool(const std::string& key) const;
    bool is_string(const std::string& key) const;
    bool is_int(const std::string& key) const;  // signed 32-bit range
    // Present and non-zero: the guard used before a member is read as a count. Numbers count by
    // the low 32 bits of their stored form, texts and containers by being non-empty, and true,
    // false and null as zero.
    bool has_nonzero_int(const std::string& key) const;
    // A count member of a configuration or parameter text. What has_nonzero_int reads as nothing
    // (absent, 0, a boolean, null, an empty text, array or object) leaves the choice to the
    // service: nothing, `count` untouched. Any other value must be an unsigned 32-bit integer:
    // `count` is set to it, or wrong_kind says that it is not one.
    enum class GivenCount {
        nothing,
        count,
        wrong_kind
    };
    GivenCount given_count(const std::string& key, std::uint32_t& count) const;

    std::string get_string(const std::string& key) const;    // up to the first NUL
    std::uint32_t get_uint(const std::string& key) const;    // 0 unless an unsigned 32-bit int
    std::int32_t get_int(const std::string& key) const;      // 0 unless a signed 32-bit int
    std::uint64_t get_uint64(const std::string& key) const;  // 0 unless an unsigned 64-bit int
    bool get_bool(const std::string& key) const;             // true only for the literal true

    // Each clears `out` and, when the member is an array, appends one entry per element. An
    // element of the wrong kind gives 0 (double and uint arrays) or an empty text (string
    // arrays), so positions always match the source array. get_uint_array takes negative
    // 32-bit integers in their unsigned form.
    void get_double_array(const std::string& key, std::vector<double>& out) const;
    void get_uint_array(const std::string& key, std::vector<std::uint32_t>& out) const;
    void get_string_array(const std::string& key, std::vector<std::string>& out) const;
    std::vector<std::string> get_string_array(const std::string& key) const;

    // The text of a string value up to its first NUL; empty for any other kind.
    static std::string value_to_string(const rapidjson::Value& value);

    // Direct access for parsers that walk large arrays without copying them. member() is null
    // when the root is not an object or has no such key; the first member of that name wins.
    const rapidjson::Value& root() const { return m_root; }
    const rapidjson::Value* member(const std::string& key) const;

    // Builder face.
    void begin_object();
    // Appends a string member, name and value copied in full length (embedded NULs included).
    // Throws std::logic_error when no object was begun.
    void add_member(const std::string& key, const std::string& value);
    // The document (not the root) as JSON text: compact, or indented by four blanks per level.
    // A loaded or never-begun instance gives "null".
    std::string to_string(bool pretty = false) const;

private:
    rapidjson::Document m_document;
    rapidjson::Value m_root;
    bool m_empty = true;  // true until a load succeeds; kept for the record, nothing reads it
};

// The compact JSON text of an object or array value; an empty text for any other kind.
std::string json_value_to_text(const rapidjson::Value& value);

// The numbers directly inside the first member `key` of the JSON object `text` (read up to its
// first NUL, as JsonParser::load reads it), exactly as written, when that member is an array;
// empty otherwise. For callers that need a number's exact value: a document's number reading can
// miss the nearest double of a long decimal by one unit in the last place.
std::vector<std::string> array_member_number_texts(const std::string& text, const std::string& key);

}  // namespace JsonMsg
