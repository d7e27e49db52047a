#include "QTarnisOS/ResultParsers.h"

#include "QTarnisOS/NumberText.h"
#include "QTarnisOS/ServiceLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <type_traits>

namespace QTarnisOS {

using JsonMsg::JsonParser;
using rapidjson::Value;

namespace {

// A code written as a text: decimal digits only, so that neither a sign nor blanks nor a fraction
// can turn a failure into 0.
bool code_from_text(const Value& text, std::uint32_t& code) {
    const char* digits = text.GetString();
    const rapidjson::SizeType length = text.GetStringLength();
    if (length == 0) return false;
    std::uint64_t value = 0;
    for (rapidjson::SizeType i = 0; i < length; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(digits[i] - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return false;
    }
    code = static_cast<std::uint32_t>(value);
    return true;
}

// A code written with a fraction or an exponent: only a whole number is a code.
bool code_from_double(double number, std::uint32_t& code) {
    constexpr double kLargest = std::numeric_limits<std::uint32_t>::max();
    if (number < 0.0 || number > kLargest || std::trunc(number) != number) return false;
    code = static_cast<std::uint32_t>(number);
    return true;
}

}  // namespace

ErrorCode err_code_of(const JsonParser& reply) {
    const Value* err = reply.member("errCode");
    if (err == nullptr) return ErrorCode::NO_ERROR_FOUND;
    if (err->IsUint()) return static_cast<ErrorCode>(err->GetUint());
    if (err->IsInt()) return static_cast<ErrorCode>(static_cast<std::uint32_t>(err->GetInt()));
    std::uint32_t code = 0;
    if (err->IsString() && code_from_text(*err, code)) return static_cast<ErrorCode>(code);
    if (err->IsDouble() && code_from_double(err->GetDouble(), code)) return static_cast<ErrorCode>(code);
    return ErrorCode::JSON_FIELD_ERROR;
}

ErrorCode reply_error_code(const JsonParser& reply) {
    ErrorCode code = err_code_of(reply);
    if (code == ErrorCode::NO_ERROR_FOUND) {
        const Value* state = reply.member("taskState");
        if (state && is_failed_task_state(JsonParser::value_to_string(*state))) {
            code = ErrorCode::UNDEFINED_ERROR;
        }
    }
    return code;
}

namespace {

const char* json_kind(const Value& value) {
    if (value.IsNull()) return "null";
    if (value.IsBool()) return "a boolean";
    if (value.IsNumber()) return "a number";
    if (value.IsArray()) return "an array";
    if (value.IsObject()) return "an object";
    return "a text";
}

}  // namespace

std::string task_state_problem(const JsonParser& reply) {
    if (!reply.root().IsObject()) return "the reply is not a JSON object";
    const Value* state = reply.member("taskState");
    if (state == nullptr) return "the reply has no \"taskState\"";
    if (!state->IsString()) return std::string("\"taskState\" is ") + json_kind(*state) + ", not a text";
    const std::string text(state->GetString(), state->GetStringLength());
    long number = 0;
    if (!read_task_state_number(text, number)) {
        // A state text is a few digits; anything longer is shown only in part.
        constexpr std::size_t kShown = 40;
        const std::string shown = text.size() > kShown ? text.substr(0, kShown) + "..." : text;
        return "\"taskState\" \"" + shown + "\" is not a number";
    }
    return {};
}

bool read_probability(const Value& value, double& out) {
    if (!value.IsNumber()) return false;
    out = value.GetDouble();
    return true;
}

bool read_count(const Value& value, std::uint64_t& out) {
    constexpr auto kMostShots = std::numeric_limits<decltype(CalcConfig::shot)>::max();
    if (!value.IsUint64() || value.GetUint64() > kMostShots) return false;
    out = value.GetUint64();
    return true;
}

namespace {

std::uint32_t code_number(ErrorCode code) { return static_cast<std::uint32_t>(code); }

bool read_value(const Value& value, double& out) { return read_probability(value, out); }
bool read_value(const Value& value, std::uint64_t& out) { return read_count(value, out); }

// Reads one key/value payload text into `map`. Labels come from "key" (or, without it, "Key"),
// values from "value" (or "Value"), paired by index; values beyond the labels are ignored. A
// payload that does not load, has fewer values than labels, a label that is not a text or a value
// of the wrong kind is refused as a whole, so a result is never filled with made-up entries.
template <class Map>
bool read_payload(const std::string& text, Map& map) {
    JsonParser payload;
    if (!payload.load(text)) {
        return false;
    }
    const Value* labels = payload.member("key");
    if (!labels) {
        labels = payload.member("Key");
    }
    const Value* values = payload.member("value");
    if (!values) {
        values = payload.member("Value");
    }
    if (!labels || !labels->IsArray()) {
        return true;  // no labels, nothing to pair
    }
    const auto label_array = labels->GetArray();
    if (label_array.Empty()) {
        return true;
    }
    if (!values || !values->IsArray() || values->Size() < label_array.Size()) {
        return false;
    }
    const auto value_array = values->GetArray();
    typename Map::mapped_type number{};
    for (rapidjson::SizeType i = 0; i < label_array.Size(); ++i) {
        if (!label_array[i].IsString() || !read_value(value_array[i], number)) {
            return false;
        }
    }
    for (rapidjson::SizeType i = 0; i < label_array.Size(); ++i) {
        read_value(value_array[i], number);
        // Results usually come in label order: the hint makes each insert constant time then.
        map.emplace_hint(map.end(), JsonParser::value_to_string(label_array[i]), number);
    }
    return true;
}

// One map per text of the array member `key`, appended in order.
template <class Map>
bool read_payload_list(const JsonParser& reply, const char* key, std::vector<Map>& result) {
    const Value* list = reply.member(key);
    if (!list || !list->IsArray()) {
        return true;
    }
    for (const Value& element : list->GetArray()) {
        if (!element.IsString()) {
            return false;
        }
        Map map;
        if (!read_payload(JsonParser::value_to_string(element), map)) {
            return false;
        }
        result.push_back(std::move(map));
    }
    return true;
}

void print_time_report(const JsonParser& reply) {
    std::cout << "------------------- get time info ---------------------------" << std::endl;
    for (const char* key : {"aioExecuteTime", "queueTime", "compileTime", "totalTime"}) {
        if (reply.has_member(key)) {
            std::cout << key << ": " << reply.get_uint64(key) << std::endl;
        }
    }
}

}  // namespace

ErrorCode _parser_probability_result(JsonParser& reply, ProbabilityMap& result) {
    const ErrorCode code = reply_error_code(reply);
    const Value* task_result = reply.member("taskResult");
    if (task_result && task_result->IsString()) {
        if (!read_payload(JsonParser::value_to_string(*task_result), result)) {
            return ErrorCode::JSON_FIELD_ERROR;
        }
    } else if (task_result && task_result->IsArray()) {
        for (const Value& element : task_result->GetArray()) {
            if (!element.IsString()) {
                TARNIS_LOG_ERROR << "Result json error: < In value: taskResult no string >!!";
                return ErrorCode::JSON_FIELD_ERROR;
            }
            if (!read_payload(JsonParser::value_to_string(element), result)) {
                return ErrorCode::JSON_FIELD_ERROR;
            }
        }
    } else {
        TARNIS_LOG_ERROR << "Result json error: < Not string or array >!!";
        return ErrorCode::JSON_FIELD_ERROR;
    }
    print_time_report(reply);
    return code;
}

ErrorCode _parser_probability_result_vec(JsonParser& reply, std::vector<ProbabilityMap>& result) {
    const ErrorCode code = reply_error_code(reply);
    if (code != ErrorCode::NO_ERROR_FOUND) {
        TARNIS_LOG_INFO << "Task error! errCode: " << code_number(code);
        std::cout << "Task error! errCode: " << code_number(code);
        if (reply.has_member("errInfo")) {
            const std::string info = reply.get_string("errInfo");
            TARNIS_LOG_INFO << "errInfo: " << info;
            std::cout << "errInfo: " << info;
        }
        std::cout << std::endl;
    }
    if (!read_payload_list(reply, "taskResult", result)) {
        return ErrorCode::JSON_FIELD_ERROR;
    }
    return code;
}

ErrorCode _parser_prob_count_result_vec(JsonParser& reply, std::vector<CountMap>& result) {
    const ErrorCode code = reply_error_code(reply);
    if (!read_payload_list(reply, "probCount", result)) {
        return ErrorCode::JSON_FIELD_ERROR;
    }
    return code;
}

ErrorCode _parser_task_result_json(JsonParser& reply, std::string& result) {
    try {
        result = JsonMsg::json_value_to_text(reply.root());
        return reply_error_code(reply);
    } catch (const std::exception& e) {
        TARNIS_LOG_ERROR << "Catch json exception" << e.what();
        return ErrorCode::JSON_FIELD_ERROR;
    }
}

ErrorCode parser_expectation_result_vec(JsonParser& reply, std::vector<double>& result) {
    ErrorCode code = reply_error_code(reply);
    if (!reply.has_member("taskResult")) {
        return code;
    }
    for (const std::string& text : reply.get_string_array("taskResult")) {
        try {
            result.push_back(result_number(text));
        } catch (const std::logic_error&) {  // invalid_argument or out_of_range
            code = ErrorCode::UNDEFINED_ERROR;
            TARNIS_LOG_INFO << "Invalid value: " << text << " for expectation";
        }
    }
    return code;
}

namespace {

// Reads a key/value payload in one pass without building a document: a 20-qubit result has a
// million labels, and a document of them (plus its teardown) cost more than the map it feeds.
// Only the root object's first "key" and first "value" members are kept, the way a member lookup
// on the document would find them; the rest of the text is still checked as strictly, with the
// same nesting and size limits as every other parse.
class PayloadReader {
public:
    // What the root's first member of one name held.
    struct Member {
        bool present = false;
        bool is_array = false;
        bool all_expected = true;  // every element was a text (labels) or a number (values)
        std::size_t count = 0;
    };

    bool Null() { return scalar(); }
    bool Bool(bool) { return scalar(); }
    bool Int(int i) { return number(i); }
    bool Uint(unsigned u) { return number(u); }
    bool Int64(std::int64_t i) { return number(static_cast<double>(i)); }
    bool Uint64(std::uint64_t u) { return number(static_cast<double>(u)); }
    bool Double(double d) { return number(d); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return scalar(); }  // not with default flags
    bool String(const char* str, rapidjson::SizeType length, bool) {
        if (m_depth == 2 && m_filling == &m_labels) {
            // A label reads up to its first NUL, as every text of the client does.
            // Labels are short: a plain scan beats a library call per label.
            std::size_t size = 0;
            while (size < length && str[size] != '\0') {
                ++size;
            }
            m_label_list.push_back(Label{str, size});
            ++m_labels.count;
            return true;
        }
        return scalar();
    }
    bool Key(const char* str, rapidjson::SizeType length, bool) {
        if (m_depth == 1) {
            m_member = nullptr;
            if (length == 3 && std::memcmp(str, "key", 3) == 0 && !m_labels.present) {
                m_member = &m_labels;
            } else if (length == 5 && std::memcmp(str, "value", 5) == 0 && !m_values.present) {
                m_member = &m_values;
            }
        }
        return true;
    }
    bool StartObject() {
        if (m_depth == 0) {
            m_root_is_object = true;
        }
        return open(false);
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(true); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool root_is_object() const { return m_root_is_object; }
    const Member& labels() const { return m_labels; }
    const Member& values() const { return m_values; }
    // A label as it lies in the parsed buffer.
    struct Label {
        const char* data;
        std::size_t size;
    };
    const std::vector<Label>& label_list() const { return m_label_list; }
    const std::vector<double>& numbers() const { return m_numbers; }

private:
    // A value that is neither a text nor a number, or any value outside the two arrays.
    bool scalar() {
        element(false);
        return true;
    }
    bool number(double value) {
        if (m_depth == 2 && m_filling == &m_values) {
            m_numbers.push_back(value);
            ++m_values.count;
            return true;
        }
        return scalar();
    }
    // A value at the root object's member level or as a direct element of a kept array.
    void element(bool opens_array) {
        if (m_depth == 1 && m_member) {
            m_member->present = true;
            m_member->is_array = opens_array;
            m_filling = opens_array ? m_member : nullptr;
            // The array read first tells how long the second should be.
            if (m_filling == &m_values && m_labels.is_array) {
                m_numbers.reserve(m_labels.count);
            } else if (m_filling == &m_labels && m_values.is_array) {
                m_label_list.reserve(m_values.count);
            }
            m_member = nullptr;
        } else if (m_depth == 2 && m_filling) {
            ++m_filling->count;
            m_filling->all_expected = false;
        }
    }
    bool open(bool array) {
        element(array);
        return ++m_depth <= JsonMsg::kMaxJsonDepth;
    }
    bool close() {
        if (--m_depth == 1) {
            m_filling = nullptr;
        }
        return true;
    }

    unsigned m_depth = 0;
    bool m_root_is_object = false;
    Member m_labels;
    Member m_values;
    Member* m_member = nullptr;   // the member whose value comes next, when it is one we keep
    Member* m_filling = nullptr;  // the kept array being read
    std::vector<Label> m_label_list;
    std::vector<double> m_numbers;
};

}  // namespace

bool parse_task_result_entries(const std::string& text, TaskResultEntries& out) {
    const void* nul = std::memchr(text.data(), '\0', text.size());
    const std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()) : text.size();
    PayloadReader payload;
    bool parsed = false;
    // Parsed in place in a copy, so labels are decoded where they lie instead of being copied out
    // one by one; the labels point into the copy.
    std::string& buffer = out.storage;
    out.entries.clear();
    if (length <= JsonMsg::kMaxJsonTextBytes) {
        buffer.assign(text.data(), length);
        char* begin = &buffer[0];
        // A byte-order mark is skipped as the encoded streams of the other parses do: only when
        // at least one byte follows it.
        if (length >= 4 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) {
            begin += 3;
        }
        rapidjson::InsituStringStream input(begin);
        rapidjson::Reader reader;
        parsed = !reader.Parse<rapidjson::kParseInsituFlag | JsonMsg::kJsonParseFlags>(input, payload).IsError();
    }
    if (!parsed) {
        TARNIS_LOG_ERROR << "Error: Failed to parse str: " << text;
        return false;
    }
    const PayloadReader::Member& labels = payload.labels();
    const PayloadReader::Member& values = payload.values();
    if (!payload.root_is_object() || !labels.is_array || !values.is_array || labels.count != values.count) {
        return true;
    }
    if (!labels.all_expected || !values.all_expected) {
        TARNIS_LOG_ERROR << "key or value is wrong type!";
        return false;
    }
    const std::vector<PayloadReader::Label>& label_list = payload.label_list();
    const std::vector<double>& numbers = payload.numbers();
    auto& entries = out.entries;
    entries.reserve(label_list.size());
    for (std::size_t i = 0; i < label_list.size(); ++i) {
        entries.emplace_back(std::string_view(label_list[i].data, label_list[i].size), numbers[i]);
    }
    // Results usually come in strictly ascending label order; only other payloads are sorted. The
    // stable sort keeps equal labels in payload order, so the first of them survives, as in a map.
    const auto label_less = [](const auto& a, const auto& b) { return a.first < b.first; };
    const auto not_ascending = [](const auto& a, const auto& b) { return !(a.first < b.first); };
    if (std::adjacent_find(entries.begin(), entries.end(), not_ascending) != entries.end()) {
        std::stable_sort(entries.begin(), entries.end(), label_less);
        const auto same_label = [](const auto& a, const auto& b) { return a.first == b.first; };
        entries.erase(std::unique(entries.begin(), entries.end(), same_label), entries.end());
    }
    return true;
}

bool parse_task_result(const std::string& text, ProbabilityMap& result) {
    TaskResultEntries parsed;
    if (!parse_task_result_entries(text, parsed)) {
        return false;
    }
    for (const auto& [label, number] : parsed.entries) {
        result.emplace_hint(result.end(), std::piecewise_construct, std::forward_as_tuple(label),
                            std::forward_as_tuple(number));
    }
    return true;
}

namespace {

std::string kind_error(const char* expected, const Value& found) {
    return std::string("value is not ") + expected + " (which is " + std::to_string(static_cast<int>(found.GetType())) +
           ")";
}

// Element count of an array or object member, as the list forms need it; anything else has none.
rapidjson::SizeType member_size(const Value* member) {
    if (member && member->IsArray()) {
        return member->Size();
    }
    if (member && member->IsObject()) {
        return member->MemberCount();
    }
    throw std::runtime_error("cannot take size of non-object/array");
}

template <class Map>
bool parse_task_result_list(const std::vector<std::string>& texts, std::vector<Map>& result) {
    constexpr bool counts = std::is_same<typename Map::mapped_type, std::uint64_t>::value;
    for (const std::string& text : texts) {
        rapidjson::Document doc;
        const rapidjson::ParseResult parsed = JsonMsg::parse_json(doc, text);
        if (parsed.IsError()) {
            throw std::runtime_error(JsonMsg::json_parse_error_text(parsed));
        }
        if (!doc.IsObject()) {
            throw std::runtime_error(kind_error("object", doc));
        }
        const auto find = [&doc](const char* key) -> const Value* {
            const auto it = doc.FindMember(key);
            return it == doc.MemberEnd() ? nullptr : &it->value;
        };
        const Value* labels = find("key");
        const Value* values = find("value");
        const rapidjson::SizeType label_count = member_size(labels);
        const rapidjson::SizeType value_count = member_size(values);
        if (label_count != value_count) {
            TARNIS_LOG_ERROR << "key and value is mismatch!";
            return false;
        }
        for (const Value* array : {labels, values}) {
            if (!array->IsArray() && label_count != 0) {
                throw std::runtime_error(kind_error("array", *array));
            }
        }
        Map map;
        for (rapidjson::SizeType i = 0; i < label_count; ++i) {
            const Value& label = (*labels)[i];
            const Value& value = (*values)[i];
            if constexpr (counts) {
                if (label.IsString() && value.IsInt() && value.GetInt() < 0) {
                    throw std::runtime_error(kind_error("uint64", value));
                }
            }
            typename Map::mapped_type number{};
            if (!label.IsString() || !read_value(value, number)) {
                TARNIS_LOG_ERROR << "key or value is wrong type!";
                return false;
            }
            map.emplace_hint(map.end(), JsonParser::value_to_string(label), number);
        }
        result.push_back(std::move(map));
    }
    return true;
}

}  // namespace

bool parse_task_result(const std::vector<std::string>& texts, std::vector<ProbabilityMap>& result) {
    return parse_task_result_list(texts, result);
}

bool parse_task_result(const std::vector<std::string>& texts, std::vector<CountMap>& result) {
    return parse_task_result_list(texts, result);
}

bool parse_qst_density(const std::string& text, std::vector<ProbabilityMap>& result) {
    const auto fail = [](const char* message) {
        TARNIS_LOG_ERROR << "Exception happended: " << message;
        return false;
    };
    rapidjson::Document doc;
    if (JsonMsg::parse_json(doc, text).IsError() || !doc.IsArray()) {
        return fail("result is not Array");
    }
    for (const Value& entry : doc.GetArray()) {
        if (!entry.IsObject()) {
            return fail("json is not legal!");
        }
        const auto r = entry.FindMember("r");
        const auto i = entry.FindMember("i");
        if (r == entry.MemberEnd() || i == entry.MemberEnd()) {
            return fail("json has no member r or i");
        }
        if (!r->value.IsNumber() || !i->value.IsNumber()) {
            return fail("json is not legal!");
        }
        result.push_back(ProbabilityMap{{"i", i->value.GetDouble()}, {"r", r->value.GetDouble()}});
    }
    return true;
}

bool parse_qst_fidelity(const std::string& text, double& result) {
    try {
        result = result_number(text);
        return true;
    } catch (const std::logic_error& e) {  // invalid_argument or out_of_range
        TARNIS_LOG_ERROR << "Exception happended: " << e.what();
    }
    return false;
}

}  // namespace QTarnisOS
