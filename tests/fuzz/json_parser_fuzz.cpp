// Feeds arbitrary text to the JSON wrapper and everything built on its reads: no input may crash,
// trip a RapidJSON precondition (JsonMsg::JsonAssertion is a std::logic_error and is not caught
// here) or read out of bounds.

#include "QTarnisOS/JsonParser.h"
#include "QTarnisOS/ServiceLog.h"
#include "QTarnisOS/TaskBodies.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const kKeys[] = {"errCode",    "errInfo", "taskId", "taskState", "taskResult", "ir", "expectations",
                             "qem_method", "samples", "depths", "msg_type",  "a",          ""};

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
