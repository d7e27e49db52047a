#pragma once
// Turning a finished task's JSON into the results the service hands to Python.
//
// Reply parsers take a loaded reply (a result message or task-query reply) and append to the
// caller's result object; they return the reply's result code. The execution engine runs the one
// its operation chose on the reply of a finished task.
//
// Text parsers take result texts that the caller already holds. The members of the same names on
// QTarnisBackend forward to them:
//
//   QTarnisBackend::parse_task_result (three forms) -> parse_task_result
//   QTarnisBackend::parse_qst_density               -> parse_qst_density
//   QTarnisBackend::parse_qst_fidelity              -> parse_qst_fidelity
//   QTarnisBackend::parser_probability_result_vec   -> _parser_probability_result_vec
//   QTarnisBackend::parser_expectation_result_vec   -> parser_expectation_result_vec
//
// Maps only gain labels and vectors only gain elements: nothing is cleared, and where a label
// comes twice the first value stays.

#include "QTarnisOS/JsonParser.h"
#include "QTarnisOS/QTarnisTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QTarnisOS {

using ProbabilityMap = std::map<std::string, double>;
using CountMap = std::map<std::string, std::uint64_t>;

// The "errCode" member of a reply, read the one way every reply is read. Absent is success, an
// unsigned 32-bit integer is handed on, a negative 32-bit one keeps its unsigned form (never 0).
// The service also writes codes as texts and as numbers with a fraction: a text of decimal digits
// alone ("0", "007") and a whole number (0.0, 7e0) stand for their value when it fits 32 bits
// unsigned. Any other "errCode" (a sign or blanks in a text, a fraction that is not zero, out of
// range, boolean, null, array, object) cannot be trusted to mean success: JSON_FIELD_ERROR. The
// compiled-program reply, whose code only the text "0" makes a success, is judged by its own rule.
ErrorCode err_code_of(const JsonMsg::JsonParser& reply);

// The result code a reply carries: err_code_of, except that a reply whose "taskState" says the
// task failed ("4", "35") but gives code 0 yields UNDEFINED_ERROR.
ErrorCode reply_error_code(const JsonMsg::JsonParser& reply);

// The one reading of the numbers in probability and count payloads, for the synchronous runs and
// the result getters alike. A probability is any JSON number, written with or without a fraction
// (JSON has no non-finite numbers). A count is an integer from 0 up to the largest shot count a
// task can have: no task yields more counts than shots.
bool read_probability(const rapidjson::Value& value, double& out);
bool read_count(const rapidjson::Value& value, std::uint64_t& out);

// What keeps the task state of a task-state reply from being read, in words fit for an error
// text; empty when "taskState" is a text that starts with a number. A wait that reads the state
// counts such a reply as a failed query.
std::string task_state_problem(const JsonMsg::JsonParser& reply);

// Simulator result: "taskResult" is one key/value payload text, or an array of them merged into
// one map. Prints the task's time report to standard output.
ErrorCode _parser_probability_result(JsonMsg::JsonParser& reply, ProbabilityMap& result);

// Measurement result: one probability map per text of the "taskResult" array. On a non-zero code
// prints "Task error! errCode: ..." to standard output and still parses what the reply holds.
ErrorCode _parser_probability_result_vec(JsonMsg::JsonParser& reply, std::vector<ProbabilityMap>& result);

// Measurement result as shot counts: one count map per text of the "probCount" array.
ErrorCode _parser_prob_count_result_vec(JsonMsg::JsonParser& reply, std::vector<CountMap>& result);

// The whole reply as compact JSON text (empty when it is not an object or array).
ErrorCode _parser_task_result_json(JsonMsg::JsonParser& reply, std::string& result);

// Expectation values: every text of the "taskResult" array that is a number (result_number);
// any other text is skipped, logged and makes the result UNDEFINED_ERROR, so the values that are
// left can no longer be matched to their expectations: the caller takes such a result as failed.
ErrorCode parser_expectation_result_vec(JsonMsg::JsonParser& reply, std::vector<double>& result);

// One key/value payload text. False (with an ERROR line) only when it is not JSON; a text
// without "key" and "value" arrays of equal length adds nothing. Pairs whose label is not a
// text or whose value is not a number make it false with "key or value is wrong type!".
bool parse_task_result(const std::string& text, ProbabilityMap& result);

// The pairs that parse_task_result(text, map) adds to an empty map, in the map's order (ascending
// labels, the first of equal labels kept), for callers that fill a container of their own: a
// Python dict of a million outcomes is built straight from these. Labels point into `storage`,
// so the record is used where it was filled. Same acceptance, result and log lines.
struct TaskResultEntries {
    std::string storage;
    std::vector<std::pair<std::string_view, double>> entries;
};
bool parse_task_result_entries(const std::string& text, TaskResultEntries& out);

// One map per text, appended in order. Texts that are not JSON, or lack the "key" and "value"
// arrays, throw std::runtime_error; lengths that differ, labels that are not texts or values that
// are no probability or count (read_probability, read_count) log an ERROR line and give false. A
// negative 32-bit count throws.
bool parse_task_result(const std::vector<std::string>& texts, std::vector<ProbabilityMap>& result);
bool parse_task_result(const std::vector<std::string>& texts, std::vector<CountMap>& result);

// Tomography density entries: a JSON array of {"r":..., "i":...}; one map {"i", "r"} per entry.
bool parse_qst_density(const std::string& text, std::vector<ProbabilityMap>& result);

// Tomography fidelity: the text read as a number (result_number). `result` is set only on
// success.
bool parse_qst_fidelity(const std::string& text, double& result);

}  // namespace QTarnisOS
