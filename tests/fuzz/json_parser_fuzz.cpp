// Feeds arbitrary text to the JSON wrapper and everything built on its reads: no input may crash,
// trip a RapidJSON precondition (JsonMsg::JsonAssertion is a std::logic_error and is not caught
// here) or read out of bounds. The posting step's flagged re-write of a body is checked against the
// client's own reading of the same text, and its number texts byte for byte against the caller's.

#include "QTarnisOS/HttpPoster.h"
#include "QTarnisOS/JsonParser.h"
#include "QTarnisOS/ServiceLog.h"
#include "QTarnisOS/TaskBodies.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const kKeys[] = {"errCode",    "errInfo", "taskId", "taskState", "taskResult", "ir", "expectations",
                             "qem_method", "samples", "depths", "msg_type",  "a",          ""};

// Two parsed values are the same JSON: same kinds, members in the same order under the same names
// (duplicates included), texts byte for byte, numbers alike. RapidJSON's own == looks members up
// by name, which a repeated name defeats.
bool same_json(const rapidjson::Value& a, const rapidjson::Value& b) {
    if (a.GetType() != b.GetType()) return false;
    if (a.IsString()) {
        return a.GetStringLength() == b.GetStringLength() &&
               std::equal(a.GetString(), a.GetString() + a.GetStringLength(), b.GetString());
    }
    if (a.IsNumber()) return a == b;
    if (a.IsArray()) {
        if (a.Size() != b.Size()) return false;
        for (rapidjson::SizeType i = 0; i < a.Size(); ++i) {
            if (!same_json(a[i], b[i])) return false;
        }
        return true;
    }
    if (a.IsObject()) {
        if (a.MemberCount() != b.MemberCount()) return false;
        for (auto x = a.MemberBegin(), y = b.MemberBegin(); x != a.MemberEnd(); ++x, ++y) {
            if (!same_json(x->name, y->name) || !same_json(x->value, y->value)) return false;
        }
        return true;
    }
    return a == b;  // null, true, false
}

// `out` is the object `in` with "TarnisOSMachineFlag": true after its last member.
bool flagged_copy(const rapidjson::Value& in, const rapidjson::Value& out) {
    if (!in.IsObject() || !out.IsObject() || out.MemberCount() != in.MemberCount() + 1) return false;
    auto y = out.MemberBegin();
    for (auto x = in.MemberBegin(); x != in.MemberEnd(); ++x, ++y) {
        if (!same_json(x->name, y->name) || !same_json(x->value, y->value)) return false;
    }
    return y->name == "TarnisOSMachineFlag" && y->value.IsTrue();
}

// The text up to its first NUL, as add_machine_flag reads it, with every number kept as its text.
bool parse_number_texts(rapidjson::Document& doc, const std::string& text) {
    const std::size_t length = std::min(text.find('\0'), text.size());
    doc.Parse<JsonMsg::kJsonParseFlags | rapidjson::kParseNumbersAsStringsFlag>(text.data(), length);
    return !doc.HasParseError();
}

// add_machine_flag gives a body exactly when the text is a JSON object to the client's reading,
// and that body is the same object with the flag added. The typed reading proves numbers stayed
// numbers; the reading with number texts proves each was passed on as written (1 not as 1.0, 1E5
// not as 100000, -0 not as 0).
void check_machine_flag(const std::string& text) {
    JsonMsg::JsonParser input;
    const bool object = input.load(text) && input.root().IsObject();
    const std::string flagged = QTarnisOS::add_machine_flag(text);
    if (flagged.empty()) {
        if (object) __builtin_trap();  // an object the client reads, not posted
        return;
    }
    JsonMsg::JsonParser output;
    if (!object || !output.load(flagged) || !flagged_copy(input.root(), output.root())) __builtin_trap();
    rapidjson::Document input_texts;
    rapidjson::Document output_texts;
    if (!parse_number_texts(input_texts, text) || !parse_number_texts(output_texts, flagged) ||
        !flagged_copy(input_texts, output_texts)) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    JsonMsg::JsonParser parser;
    parser.load(text, size % 2 ? "x" : "");
    std::vector<double> doubles;
    std::vector<std::uint32_t> uints;
    std::vector<std::string> texts;
    for (const char* key : kKeys) {
        parser.has_member(key);
        parser.is_array(key);
        parser.is_bool(key);
        parser.is_string(key);
        parser.is_int(key);
        parser.has_nonzero_int(key);
        parser.get_string(key);
        parser.get_uint(key);
        parser.get_int(key);
        parser.get_uint64(key);
        parser.get_bool(key);
        parser.get_double_array(key, doubles);
        parser.get_uint_array(key, uints);
        parser.get_string_array(key, texts);
    }
    JsonMsg::json_value_to_text(parser.root());
    QTarnisOS::loggable_body(text);

    check_machine_flag(text);

    // The user's parameter texts become bodies through the same reads.
    for (auto build :
         {&QTarnisOS::build_chip_em_compute_task_json_msg, &QTarnisOS::build_chip_noise_learning_task_json_msg}) {
        try {
            std::string body = build(text);
            JsonMsg::JsonParser check;
            if (!check.load(body)) {
                __builtin_trap();  // a body we built must be JSON
            }
        } catch (const std::runtime_error&) {
            // "Parameter error!"
        }
    }

    // Whatever goes into a built body comes back out of it.
    JsonMsg::JsonParser builder;
    builder.begin_object();
    builder.add_member(text, text);
    JsonMsg::JsonParser round_trip;
    if (!round_trip.load(builder.to_string(size % 3 == 0))) {
        __builtin_trap();
    }
    if (text.find('\0') == std::string::npos && round_trip.get_string(text) != text) {
        __builtin_trap();
    }
    return 0;
}
