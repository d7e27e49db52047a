// The service object: task submission and request bodies.

#include "QTarnisOS/QTarnisService.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "Core/QuantumCircuit/ErrorLine.h"
#include "QTarnisOS/JsonParser.h"
#include "QTarnisOS/QTarnisServiceLog.h"

namespace Zelqor3 {

using QTarnisOS::ErrorCode;

namespace {

// ir_text_of passes this precision to to_ulmorair for every program, so each request and message
// built in this file writes its programs into IR text the same way.
constexpr std::uint32_t kIrPrecision = 8;
// Returned in place of a result or task id by the two forms that take a configuration text, when
// that text gives no usable ChipID; a ChipID of 0, false, null or an empty text counts as none,
// since config_uint treats them as absent.
constexpr const char* kNeedChipId = "Config field need ChipID!";
// Thrown by first_result when a plural form gives no result; the handler of empty_on_failure
// around it turns that into a log line and an empty value.
constexpr const char* kEmptyResult = "task execute error!";
// The back end both run_simulator overloads name when they ask the service to simulate.
constexpr const char* kClusterId = "any_cluster_backend";

// Counts travel as unsigned 32-bit numbers; a negative one would arrive as a huge count, so it is
// refused before anything is sent.
std::uint32_t unsigned_option(int value, const char* name) {
    // Checked before the cast, because the cast alone would wrap: -1 would go out as 4294967295.
    if (value < 0) {
        throw std::invalid_argument(std::string(name) + " must not be negative, got " + std::to_string(value));
    }
    // Every non-negative int fits in 32 unsigned bits, so the cast keeps the value unchanged once
    // the check has passed.
    return static_cast<std::uint32_t>(value);
}

// Refuses the options that cannot be sent. The forms for a single program check them before they
// hand over to a plural form, so that the refusal is not swallowed as a failed task.
void check_task_options(int shot, int point_lable) {
    // Both results are dropped; only the std::invalid_argument matters. It is thrown before
    // empty_on_failure is entered, so it reaches the caller.
    unsigned_option(shot, "shot");
    unsigned_option(point_lable, "point_lable");
}

// Builds the settings shared by all task kinds. The callers run it before empty_on_failure, so a
// negative shot, point label or priority throws to the caller instead of ending as an empty
// result. Fields not set here, such as task_type, is_prob_count and the IR texts, keep their
// CalcConfig defaults for the caller to fill. Priority is taken only by the message builders;
// every other caller leaves it at 0.
CalcConfig task_config(int shot, const std::string& chip_id, bool is_amend, bool is_mapping, bool is_optimization,
                       const std::vector<std::uint32_t>& specified_block, const std::string& describe,
                       int point_lable = 0, int priority = 0) {
    CalcConfig config;
    config.shot = unsigned_option(shot, "shot");
    config.point_label = unsigned_option(point_lable, "point_lable");
    config.priority = unsigned_option(priority, "priority");
    config.chip_id = chip_id;
    config.amend_flag = is_amend;
    config.mapping_flag = is_mapping;
    config.circuit_optimization = is_optimization;
    config.specified_block = specified_block;
    config.task_describe = describe;
    return config;
}

// The same settings as task_config plus a task type; priority stays 0.
CalcConfig qst_config(int shot, const std::string& chip_id, bool is_amend, bool is_mapping, bool is_optimization,
                      const std::vector<std::uint32_t>& specified_block, const std::string& describe, int point_lable,
                      std::int32_t task_type) {
    CalcConfig config =
        task_config(shot, chip_id, is_amend, is_mapping, is_optimization, specified_block, describe, point_lable);
    config.task_type = task_type;
    return config;
}

// The single conversion point from program to IR text; a failure to write a program surfaces as an
// exception from here.
std::string ir_text_of(const QProg& prog) { return prog.to_ulmorair(kIrPrecision); }

// Appends after any texts already in config, so the reserve counts both. A conversion that throws
// part way leaves only some texts in config, but every caller runs this inside empty_on_failure
// and drops config with the exception.
void append_ir_texts(const std::vector<QProg>& progs, CalcConfig& config) {
    config.ir_texts.reserve(config.ir_texts.size() + progs.size());
    for (const auto& prog : progs) config.ir_texts.push_back(ir_text_of(prog));
}

// A numeric key of a configuration text. Absent, 0, false, null or an empty text keep the
// default; any other value must be an unsigned 32-bit integer: "shot": "500", -5 or 2^32 would
// otherwise go out as 0 shots, as a huge count or as the default without a word.
bool config_uint(const JsonMsg::JsonParser& config, const char* key, std::uint32_t& out) {
    // given_count reports one of three outcomes: the key keeps the default, holds a usable count
    // written into out, or holds a value of the wrong kind.
    switch (config.given_count(key, out)) {
        case JsonMsg::JsonParser::GivenCount::nothing:
            return false;
        case JsonMsg::JsonParser::GivenCount::wrong_kind:
            throw std::invalid_argument(std::string("Config field ") + key + " must be an unsigned integer");
        case JsonMsg::JsonParser::GivenCount::count:
            return true;
    }
    // Reached only by a value outside the three enumerators, which is then treated like an absent
    // key.
    return false;
}

// The settings of a configuration text, or false when it names no chip. The point-label key
// differs between the synchronous and the asynchronous form.
bool read_config_text(const std::string& config_str, const char* point_label_key, CalcConfig& config) {
    // A fresh parser per text, so no key of an earlier configuration carries over.
    JsonMsg::JsonParser parser;
    parser.load(config_str);
    std::uint32_t number = 0;
    // ChipID is required and numeric; the number becomes the decimal chip text, so {"ChipID": 72}
    // gives chip_id "72". Throws from here or any later key are not caught inside this function,
    // and its callers call it outside empty_on_failure.
    if (!config_uint(parser, "ChipID", number)) return false;
    config.chip_id = std::to_string(number);
    if (config_uint(parser, "shot", number)) config.shot = number;
    // A valid unsigned count can still exceed the signed field: 2147483648 is refused, while
    // 2147483647 is stored unchanged.
    if (config_uint(parser, "TaskType", number)) {
        if (number > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
            throw std::invalid_argument("Config field TaskType is out of range");
        }
        config.task_type = static_cast<std::int32_t>(number);
    }
    if (config_uint(parser, "PulsePeriod", number)) config.pulse_period = number;
    // The flags are taken only when given as JSON booleans; any other kind of value leaves the
    // CalcConfig default in place without an error.
    if (parser.is_bool("amendFlag")) config.amend_flag = parser.get_bool("amendFlag");
    if (parser.is_bool("mappingFlag")) config.mapping_flag = parser.get_bool("mappingFlag");
    if (parser.is_bool("circuitOptimization")) config.circuit_optimization = parser.get_bool("circuitOptimization");
    // get_uint_array fills the block list from the array only when the key holds an array;
    // otherwise the list stays as the default.
    if (parser.is_array("specified_block")) parser.get_uint_array("specified_block", config.specified_block);
    if (parser.is_string("taskDescribe")) config.task_describe = parser.get_string("taskDescribe");
    // The caller chooses the spelling: run reads "PointLable", async_run reads "PointLabel", and a
    // key in the other spelling is simply not seen.
    if (config_uint(parser, point_label_key, number)) config.point_label = number;
    return true;
}

// Moves out the first element and drops any others, so a plural answer with two maps yields only
// the first; an empty vector throws kEmptyResult.
template <typename T>
T first_result(std::vector<T>&& results) {
    if (results.empty()) throw std::runtime_error(kEmptyResult);
    return std::move(results.front());
}

// What the submissions log when they swallow a failure: the plural forms one text, the forms for
// a single program, which only unwrap a plural form's answer, another.
constexpr const char* kCaughtInCall = "Catch unknow exception";
// Used only by the single-program forms of run and real_chip_measure_prob_count, so the log tells
// whether the plural call or the unwrapping step failed.
constexpr const char* kCaughtInSingle = "Catch exception";

// Chooses the log severity of a swallowed exception; only async_run with a configuration text asks
// for error.
enum class FailureLevel {
    info,
    error
};

// A submission answers a standard exception on its way to the service (a program that cannot be
// written, no back end, a broken reply) with a log line and an empty result; the caller gets no
// exception. An interrupted wait is not a standard exception and goes on up.
template <typename Call>
auto empty_on_failure(const char* log_text, Call&& call, FailureLevel level = FailureLevel::info) -> decltype(call()) {
    // Only std::exception and its subclasses are caught; anything else leaves unchanged.
    try {
        return call();
    } catch (const std::exception& e) {
        if (level == FailureLevel::error) {
            SERVICE_LOG_ERROR << log_text << e.what();
        } else {
            SERVICE_LOG_INFO << log_text << e.what();
        }
        // A value-initialized result: an empty string, vector or map, or 0.0 for the double of
        // real_chip_expectation.
        return {};
    }
}

// The result of a synchronous task, or the empty result when its code says that it failed: a
// failed task's data, or the part of a result that could be read, must never pass for the result.
template <typename Result>
Result unless_failed(ErrorCode code, Result&& result) {
    // Only NO_ERROR_FOUND lets the result through; every other code, including one the service
    // sends with data, gives the empty result.
    if (code == ErrorCode::NO_ERROR_FOUND) return std::move(result);
    SERVICE_LOG_INFO << "The task failed with errCode " << static_cast<std::uint32_t>(code)
                     << ": its result is left empty";
    // The data the back end may have partly filled in is dropped here together with the moved-in
    // result.
    return Result{};
}

// The answers of a synchronous measurement and of an asynchronous submission. A submission's code
// is not looked at here: only an accepted task gives a task id.
template <typename Result>
Result measured(QTarnisOS::QTarnisBackend& backend, const CalcConfig& config) {
    // Result is chosen by the caller: probability maps, count maps, or a single string for the
    // configuration-text form.
    Result result;
    const ErrorCode code = backend.execute_measure_task_vec(config, result);
    return unless_failed(code, std::move(result));
}

// The back end's code is dropped; the task id stays empty unless the back end filled it in.
std::string submitted(QTarnisOS::QTarnisBackend& backend, const CalcConfig& config) {
    std::string task_id;
    backend.async_execute_measure_task_vec(config, task_id);
    return task_id;
}

}  // namespace

// Synchronous measurement, probabilities.

std::vector<ProbMap> QTarnisService::run(const std::vector<std::string>& ir_texts, int shot, const std::string& chip_id,
                                         bool is_amend, bool is_mapping, bool is_optimization,
                                         const std::vector<std::uint32_t>& specified_block, const std::string& describe,
                                         int point_lable) {
    // Settings are checked before the handler is entered, so a negative count throws to the
    // caller; the copy of the texts and the request run inside it.
    CalcConfig config =
        task_config(shot, chip_id, is_amend, is_mapping, is_optimization, specified_block, describe, point_lable);
    // Any standard exception from the request is logged with kCaughtInCall and the caller receives
    // an empty vector.
    return empty_on_failure(kCaughtInCall, [&] {
        config.ir_texts = ir_texts;
        return measured<std::vector<ProbMap>>(backend(), config);
    });
}

// Same as the text form, except that the programs are turned into IR texts inside the handler, so
// a program that cannot be written yields an empty vector.
std::vector<ProbMap> QTarnisService::run(const std::vector<QProg>& progs, int shot, const std::string& chip_id,
                                         bool is_amend, bool is_mapping, bool is_optimization,
                                         const std::vector<std::uint32_t>& specified_block, const std::string& describe,
                                         int point_lable) {
    CalcConfig config =
        task_config(shot, chip_id, is_amend, is_mapping, is_optimization, specified_block, describe, point_lable);
    return empty_on_failure(kCaughtInCall, [&] {
        append_ir_texts(progs, config);
        return measured<std::vector<ProbMap>>(backend(), config);
    });
}

// Failures are caught twice here: the plural run swallows its own and returns an empty vector,
// then first_result throws kEmptyResult, which this handler logs with kCaughtInSingle before
// returning an empty map.
ProbMap QTarnisService::run(const std::string& ir_text, int shot, const std::string& chip_id, bool is_amend,
                            bool is_mapping, bool is_optimization, const std::vector<std::uint32_t>& specified_block,
                            const std::string& describe, int point_lable) {
    check_task_options(shot, point_lable);
    return empty_on_failure(kCaughtInSingle, [&] {
        // The braced vector holds exactly one text, so on success the plural form returns at most
        // one map and first_result takes it.
        return first_result(run(std::vector<std::string>{ir_text}, shot, chip_id, is_amend, is_mapping, is_optimization,
                                specified_block, describe, point_lable));
    });
}

// Mirrors the text overload, with the plural program form doing the conversion to IR text inside
// its own handler.
ProbMap QTarnisService::run(const QProg& prog, int shot, const std::string& chip_id, bool is_amend, bool is_mapping,
                            bool is_optimization, const std::vector<std::uint32_t>& specified_block,
                            const std::string& describe, int point_lable) {
    check_task_options(shot, point_lable);
    return empty_on_failure(kCaughtInSingle, [&] {
        return first_result(run(std::vector<QProg>{prog}, shot, chip_id, is_amend, is_mapping, is_optimization,
                                specified_block, describe, point_lable));
    });
}

// Starts from default settings and overrides only the keys the text gives. Exceptions from
// read_config_text, a wrong kind or an out-of-range TaskType, are thrown before the handler and
// reach the caller; a missing chip returns kNeedChipId as the string result.
std::string QTarnisService::run(const std::vector<QProg>& progs, const std::string& config_str) {
    CalcConfig config;
    if (!read_config_text(config_str, "PointLable", config)) return kNeedChipId;
    return empty_on_failure(kCaughtInCall, [&] {
        append_ir_texts(progs, config);
        // The answer here is one string rather than parsed maps; a failed code still turns it into
        // the empty string.
        return measured<std::string>(backend(), config);
    });
}

// Synchronous measurement, shot counts. The service amends nothing for count tasks.

std::vector<CountMap> QTarnisService::real_chip_measure_prob_count(const std::vector<std::string>& ir_texts, int shot,
                                                                   const std::string& chip_id, bool is_mapping,
                                                                   bool is_optimization,
                                                                   const std::vector<std::uint32_t>& specified_block,
                                                                   const std::string& describe, int point_lable) {
    // The amend flag is forced to false whatever the caller wants, since these overloads take no
    // is_amend parameter.
    CalcConfig config =
        task_config(shot, chip_id, false, is_mapping, is_optimization, specified_block, describe, point_lable);
    // Marks the task as a shot-count task, so the request asks for count maps instead of
    // probabilities.
    config.is_prob_count = true;
    return empty_on_failure(kCaughtInCall, [&] {
        config.ir_texts = ir_texts;
        return measured<std::vector<CountMap>>(backend(), config);
    });
}

std::vector<CountMap> QTarnisService::real_chip_measure_prob_count(const std::vector<QProg>& progs, int shot,
                                                                   const std::string& chip_id, bool is_mapping,
                                                                   bool is_optimization,
                                                                   const std::vector<std::uint32_t>& specified_block,
                                                                   const std::string& describe, int point_lable) {
    // Same as the text overload, with programs converted inside the handler.
    CalcConfig config =
        task_config(shot, chip_id, false, is_mapping, is_optimization, specified_block, describe, point_lable);
    config.is_prob_count = true;
    return empty_on_failure(kCaughtInCall, [&] {
        append_ir_texts(progs, config);
        return measured<std::vector<CountMap>>(backend(), config);
    });
}

// Unwraps the plural count form the same way the single run does: an empty vector from the plural
// call becomes kEmptyResult, logged here, and the caller gets an empty map.
CountMap QTarnisService::real_chip_measure_prob_count(const std::string& ir_text, int shot, const std::string& chip_id,
                                                      bool is_mapping, bool is_optimization,
                                                      const std::vector<std::uint32_t>& specified_block,
                                                      const std::string& describe, int point_lable) {
    check_task_options(shot, point_lable);
    return empty_on_failure(kCaughtInSingle, [&] {
        return first_result(real_chip_measure_prob_count(std::vector<std::string>{ir_text}, shot, chip_id, is_mapping,
                                                         is_optimization, specified_block, describe, point_lable));
    });
}

// The program overload of the single count task, with conversion done by the plural program form.
CountMap QTarnisService::real_chip_measure_prob_count(const QProg& prog, int shot, const std::string& chip_id,
                                                      bool is_mapping, bool is_optimization,
                                                      const std::vector<std::uint32_t>& specified_block,
                                                      const std::string& describe, int point_lable) {
    check_task_options(shot, point_lable);
    return empty_on_failure(kCaughtInSingle, [&] {
        return first_result(real_chip_measure_prob_count(std::vector<QProg>{prog}, shot, chip_id, is_mapping,
                                                         is_optimization, specified_block, describe, point_lable));
    });
}

// Expectation values and error mitigation.

double QTarnisService::real_chip_expectation(const QProg& prog, const std::string& hamiltonian,
                                             const std::vector<std::uint32_t>& qubits, int shot,
                                             const std::string& chip_id, bool is_amend, bool is_mapping,
                                             bool is_optimization, const std::vector<std::uint32_t>& specified_block,
                                             const std::string& describe) {
    // Expectation tasks carry one program in ir_text, not the ir_texts list, and take no point
    // label, so it stays 0.
    CalcConfig config = task_config(shot, chip_id, is_amend, is_mapping, is_optimization, specified_block, describe);
    config.hamiltonian = hamiltonian;
    config.task_type = QTarnisOS::TaskType::EXPECTATION;
    return empty_on_failure(kCaughtInCall, [&] {
        config.ir_text = ir_text_of(prog);
        std::vector<double> values;
        // The measured qubits travel beside the settings rather than inside CalcConfig.
        const ErrorCode code = backend().execute_expectation_task(config, qubits, values);
        // A failed code empties the values, first_result then throws kEmptyResult, and the handler
        // returns 0.0; on success the first value is the answer and any further values are
        // dropped.
        return first_result(unless_failed(code, std::move(values)));
    });
}

// The service's status text is read into a local and discarded; only the code decides whether the
// values are kept.
std::vector<double> QTarnisService::em_compute(const std::string& parameter_json) {
    return empty_on_failure(kCaughtInCall, [&] {
        std::string status;
        std::vector<double> result;
        // The parameter text is passed to the back end as it stands; this function reads no key of
        // it.
        const ErrorCode code = backend().execute_em_compute_task(parameter_json, status, result);
        return unless_failed(code, std::move(result));
    });
}

// Asynchronous submission.

std::string QTarnisService::async_run(const std::vector<std::string>& ir_texts, int shot, const std::string& chip_id,
                                      bool is_amend, bool is_mapping, bool is_optimization,
                                      const std::vector<std::uint32_t>& specified_block, bool is_prob_counts,
                                      const std::string& describe, int point_lable) {
    // Counts and probabilities share this path; is_prob_counts alone selects which kind the later
    // query will return.
    CalcConfig config =
        task_config(shot, chip_id, is_amend, is_mapping, is_optimization, specified_block, describe, point_lable);
    config.is_prob_count = is_prob_counts;
    return empty_on_failure(kCaughtInCall, [&] {
        config.ir_texts = ir_texts;
        return submitted(backend(), config);
    });
}

std::string QTarnisService::async_run(const std::vector<QProg>& progs, int shot, const std::string& chip_id,
                                      bool is_amend, bool is_mapping, bool is_optimization,
                                      const std::vector<std::uint32_t>& specified_block, bool is_prob_counts,
                                      const std::string& describe, int point_lable) {
    CalcConfig config =
        task_config(shot, chip_id, is_amend, is_mapping, is_optimization, specified_block, describe, point_lable);
    config.is_prob_count = is_prob_counts;
    return empty_on_failure(kCaughtInCall, [&] {
        append_ir_texts(progs, config);
        return submitted(backend(), config);
    });
}

// Checks nothing itself: the plural form's task_config throws for a negative count before its
// handler, so the exception reaches the caller through this call.
std::string QTarnisService::async_run(const std::string& ir_text, int shot, const std::string& chip_id, bool is_amend,
                                      bool is_mapping, bool is_optimization,
                                      const std::vector<std::uint32_t>& specified_block, bool is_prob_counts,
                                      const std::string& describe, int point_lable) {
    return async_run(std::vector<std::string>{ir_text}, shot, chip_id, is_amend, is_mapping, is_optimization,
                     specified_block, is_prob_counts, describe, point_lable);
}

// Checks before the handler so that a negative count reaches the caller; the handler catches what
// escapes the plural call, such as a failed copy of the program into the vector.
std::string QTarnisService::async_run(const QProg& prog, int shot, const std::string& chip_id, bool is_amend,
                                      bool is_mapping, bool is_optimization,
                                      const std::vector<std::uint32_t>& specified_block, bool is_prob_counts,
                                      const std::string& describe, int point_lable) {
    check_task_options(shot, point_lable);
    return empty_on_failure(kCaughtInCall, [&] {
        return async_run(std::vector<QProg>{prog}, shot, chip_id, is_amend, is_mapping, is_optimization,
                         specified_block, is_prob_counts, describe, point_lable);
    });
}

// Reads the point label under "PointLabel", unlike run, and logs a swallowed failure at error
// level rather than info.
std::string QTarnisService::async_run(const std::vector<QProg>& progs, const std::string& config_str) {
    CalcConfig config;
    if (!read_config_text(config_str, "PointLabel", config)) return kNeedChipId;
    return empty_on_failure(
        kCaughtInCall,
        [&] {
            append_ir_texts(progs, config);
            return submitted(backend(), config);
        },
        FailureLevel::error);
}

// The tomography submissions differ only in their task type.

std::string QTarnisService::async_real_chip_QST(const QProg& prog, int shot, const std::string& chip_id, bool is_amend,
                                                bool is_mapping, bool is_optimization,
                                                const std::vector<std::uint32_t>& specified_block,
                                                const std::string& describe, int point_lable) {
    // The same steps as async_run for one program, but with the QST task type set; priority stays
    // 0.
    CalcConfig config = qst_config(shot, chip_id, is_amend, is_mapping, is_optimization, specified_block, describe,
                                   point_lable, QTarnisOS::TaskType::QST);
    return empty_on_failure(kCaughtInCall, [&] {
        // Only one program is ever sent, appended to the otherwise empty ir_texts list.
        config.ir_texts.push_back(ir_text_of(prog));
        return submitted(backend(), config);
    });
}

std::string QTarnisService::async_real_chip_QST_density(const QProg& prog, int shot, const std::string& chip_id,
                                                        bool is_amend, bool is_mapping, bool is_optimization,
                                                        const std::vector<std::uint32_t>& specified_block,
                                                        const std::string& describe, int point_lable) {
    // Differs from async_real_chip_QST only in the task type it sets.
    CalcConfig config = qst_config(shot, chip_id, is_amend, is_mapping, is_optimization, specified_block, describe,
                                   point_lable, QTarnisOS::TaskType::QST_DENSITY);
    return empty_on_failure(kCaughtInCall, [&] {
        config.ir_texts.push_back(ir_text_of(prog));
        return submitted(backend(), config);
    });
}

// The service derives the fidelity from the density-matrix task: the submission is the same.
std::string QTarnisService::async_real_chip_QST_fidelity(const QProg& prog, int shot, const std::string& chip_id,
                                                         bool is_amend, bool is_mapping, bool is_optimization,
                                                         const std::vector<std::uint32_t>& specified_block,
                                                         const std::string& describe, int point_lable) {
    // Returns the density task's id, which the fidelity getter is then used with.
    return async_real_chip_QST_density(prog, shot, chip_id, is_amend, is_mapping, is_optimization, specified_block,
                                       describe, point_lable);
}

std::string QTarnisService::async_real_chip_expectation(const QProg& prog, const std::string& hamiltonian,
                                                        const std::vector<std::uint32_t>& qubits, int shot,
                                                        const std::string& chip_id, bool is_amend, bool is_mapping,
                                                        bool is_optimization,
                                                        const std::vector<std::uint32_t>& specified_block,
                                                        const std::string& describe) {
    // The settings match real_chip_expectation; only the back-end call differs.
    CalcConfig config = task_config(shot, chip_id, is_amend, is_mapping, is_optimization, specified_block, describe);
    config.hamiltonian = hamiltonian;
    config.task_type = QTarnisOS::TaskType::EXPECTATION;
    return empty_on_failure(kCaughtInCall, [&] {
        config.ir_text = ir_text_of(prog);
        std::vector<double> unused;
        // The task id is the back end's return value; the values vector is required by the call
        // but never read here.
        return backend().async_execute_expectation_task(config, qubits, unused);
    });
}

// Like async_run, the back end's code is not looked at; the task id left empty means the task was
// not accepted.
std::string QTarnisService::async_em_compute(const std::string& parameter_json) {
    return empty_on_failure(kCaughtInCall, [&] {
        std::string task_id;
        backend().async_execute_em_compute_task(parameter_json, task_id);
        return task_id;
    });
}

// Submission only: the returned id is what a later query of the task uses.
std::string QTarnisService::noise_learning(const std::string& parameter_json) {
    return empty_on_failure(kCaughtInCall, [&] {
        std::string task_id;
        backend().execute_noise_learning_task(parameter_json, task_id);
        return task_id;
    });
}

// The cluster simulator: its failures are raised, not swallowed.

ProbMap QTarnisService::run_simulator(const QProg& prog, int shot) {
    // Unlike the task submissions, nothing here is caught: a negative shot throws
    // std::invalid_argument to the caller.
    const std::uint32_t shots = unsigned_option(shot, "shot");
    ProbMap result;
    const std::string ir_text = ir_text_of(prog);
    // The overload with a shot count sends no qubit list.
    const ErrorCode code = backend().execute_run_simulator_task(ir_text, result, kClusterId, shots);
    if (code != ErrorCode::NO_ERROR_FOUND) {
        // kServiceSourceName and __LINE__ mark the error with the one source name the service log
        // uses; the message carries the numeric error code, for example "full_amplitude run error:
        // 5".
        throw_with_error_line(kServiceSourceName, __LINE__, "Zelqor3::QTarnisService::run_simulator",
                              "Error: full_amplitude run error: " + std::to_string(static_cast<std::uint32_t>(code)));
    }
    return result;
}

// Indices are checked before any request, so a bad one throws before the program is converted to
// IR text.
ProbMap QTarnisService::run_simulator(const QProg& prog, const std::vector<std::int64_t>& qubit_vec) {
    // Qubit indices travel as unsigned 32-bit numbers; cutting a larger one down would measure a
    // different qubit.
    std::vector<std::uint32_t> qubits;
    qubits.reserve(qubit_vec.size());
    for (const std::int64_t qubit : qubit_vec) {
        // For example -1 and 4294967296 are both refused, while 4294967295, the largest 32-bit
        // value, is accepted.
        if (qubit < 0 || qubit > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
            throw std::invalid_argument("qubit index " + std::to_string(qubit) +
                                        " is outside the range 0 to 4294967295");
        }
        qubits.push_back(static_cast<std::uint32_t>(qubit));
    }
    ProbMap result;
    const std::string ir_text = ir_text_of(prog);
    // This overload sends the qubit list and no shot count.
    const ErrorCode code = backend().execute_run_simulator_task(ir_text, qubits, result, kClusterId);
    if (code != ErrorCode::NO_ERROR_FOUND) {
        // Unlike the other overload, the message does not include the error code.
        throw_with_error_line(kServiceSourceName, __LINE__, "Zelqor3::QTarnisService::run_simulator",
                              "QTARNISOS MACHINE ERROR");
    }
    return result;
}

// Request bodies.

std::string QTarnisService::build_init_msg(const std::string& api_key) {
    // Builds a JSON object with the single member apiKey; nothing is sent.
    JsonMsg::JsonParser builder;
    builder.begin_object();
    builder.add_member("apiKey", api_key);
    return builder.to_string();
}

// The only builders that take a priority; the message is built from the same settings a submission
// would send, without sending it.
std::string QTarnisService::build_measure_task_msg(const std::vector<QProg>& progs, int shot,
                                                   const std::string& chip_id, bool is_amend, bool is_mapping,
                                                   bool is_optimization,
                                                   const std::vector<std::uint32_t>& specified_block,
                                                   const std::string& task_describe, int point_lable, int priority) {
    CalcConfig config = task_config(shot, chip_id, is_amend, is_mapping, is_optimization, specified_block,
                                    task_describe, point_lable, priority);
    return empty_on_failure(kCaughtInCall, [&] {
        append_ir_texts(progs, config);
        return backend().build_chip_measure_tasks_json_msg(config);
    });
}

// No program is converted, so only the settings go into the message; an empty string results when
// the back end throws.
std::string QTarnisService::build_measure_task_proto_msg(int shot, const std::string& chip_id, bool is_amend,
                                                         bool is_mapping, bool is_optimization,
                                                         const std::vector<std::uint32_t>& specified_block,
                                                         const std::string& task_describe, int point_lable,
                                                         int priority) {
    // Unchanged after building, hence const, unlike the other builders that still add IR text.
    const CalcConfig config = task_config(shot, chip_id, is_amend, is_mapping, is_optimization, specified_block,
                                          task_describe, point_lable, priority);
    return empty_on_failure(kCaughtInCall,
                            [&] { return backend().build_chip_measure_tasks_json_msg_without_prog(config); });
}

// Builds the body real_chip_expectation would send, with the qubits kept beside the settings.
std::string QTarnisService::build_expectation_task_msg(const QProg& prog, const std::string& hamiltonian,
                                                       const std::vector<std::uint32_t>& qubits, int shot,
                                                       const std::string& chip_id, bool is_amend, bool is_mapping,
                                                       bool is_optimization,
                                                       const std::vector<std::uint32_t>& specified_block,
                                                       const std::string& task_describe) {
    CalcConfig config =
        task_config(shot, chip_id, is_amend, is_mapping, is_optimization, specified_block, task_describe);
    config.hamiltonian = hamiltonian;
    config.task_type = QTarnisOS::TaskType::EXPECTATION;
    return empty_on_failure(kCaughtInCall, [&] {
        config.ir_text = ir_text_of(prog);
        return backend().build_chip_expectation_task_json_msg(config, qubits);
    });
}

// Sets the QST task type like async_real_chip_QST, but puts the program in ir_text, not in the
// ir_texts list.
std::string QTarnisService::build_qst_task_msg(const QProg& prog, int shot, const std::string& chip_id, bool is_amend,
                                               bool is_mapping, bool is_optimization,
                                               const std::vector<std::uint32_t>& specified_block,
                                               const std::string& task_describe) {
    CalcConfig config =
        task_config(shot, chip_id, is_amend, is_mapping, is_optimization, specified_block, task_describe);
    config.task_type = QTarnisOS::TaskType::QST;
    return empty_on_failure(kCaughtInCall, [&] {
        config.ir_text = ir_text_of(prog);
        return backend().build_chip_qst_task_json_msg(config);
    });
}

// Delegates to the back end with no check, so an empty task id goes into the message unchanged.
std::string QTarnisService::build_query_msg(const std::string& task_id) { return backend().build_query_msg(task_id); }

}  // namespace Zelqor3
