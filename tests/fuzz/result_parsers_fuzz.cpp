// Feeds arbitrary text to every result parser, both as a reply and as a result text. No input may
// crash or trip a RapidJSON precondition; the exceptions the parsers document are the only ones
// allowed through.

#include "QTarnisOS/NumberText.h"
#include "QTarnisOS/ResultParsers.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The time report of the simulator parser goes to standard output; keep the fuzzer's quiet.
struct QuietStdout {
    QuietStdout() { std::freopen("/dev/null", "w", stdout); }
} quiet;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    using namespace QTarnisOS;

    JsonMsg::JsonParser reply;
    reply.load(text);

    ProbabilityMap map;
    _parser_probability_result(reply, map);
    std::vector<ProbabilityMap> maps;
    _parser_probability_result_vec(reply, maps);
    std::vector<CountMap> counts;
    _parser_prob_count_result_vec(reply, counts);
    std::string json;
    _parser_task_result_json(reply, json);
    std::vector<double> values;
    parser_expectation_result_vec(reply, values);
    reply_error_code(reply);

    ProbabilityMap single;
    parse_task_result(text, single);
    const std::vector<std::string> texts{text, text};
    try {
        std::vector<ProbabilityMap> list;
        parse_task_result(texts, list);
    } catch (const std::runtime_error&) {}
    try {
        std::vector<CountMap> list;
        parse_task_result(texts, list);
    } catch (const std::runtime_error&) {}
    std::vector<ProbabilityMap> density;
    parse_qst_density(text, density);
    double fidelity = 0.0;
    parse_qst_fidelity(text, fidelity);
    try {
        result_number(text);
    } catch (const std::logic_error&) {
        // invalid_argument or out_of_range: not a number
    }
    return 0;
}
