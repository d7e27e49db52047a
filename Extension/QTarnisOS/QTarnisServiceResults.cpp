// The service object: result getters, task queries, result files and parse helpers.

#include "QTarnisOS/NumberText.h"
#include "QTarnisOS/QTarnisService.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <type_traits>

#include "QTarnisOS/JsonParser.h"
#include "QTarnisOS/QTarnisServiceLog.h"
#include "QTarnisOS/ResultParsers.h"
#include "QTarnisOS/ServiceTimings.h"
#include "QTarnisOS/TCPClient.h"

namespace Zelqor3 {

using QTarnisOS::ErrorCode;
using QTarnisOS::TarnisTaskQueryResult;

namespace {

// Bounds the search for a free result-file name when many saves share one millisecond.
constexpr int kResultFileAttempts = 1000;

ErrorCode low_code(std::uint64_t code) { return static_cast<ErrorCode>(static_cast<std::uint32_t>(code)); }

void report_failed_task(const std::string& err_info) {
    SERVICE_LOG_INFO << "Task failed!, errInfo: " << err_info;
    std::cout << "Task failed!, errInfo: " << err_info << std::flush;
}

// A task whose result cannot be used. A failed or offline state fails whatever the code says, and
// so does a finished task without result texts where the getter needs them.
bool task_failed(const TarnisTaskQueryResult& record, bool needs_result_texts) {
    return record.err_code != 0 || QTarnisOS::is_failed_task_state(record.task_state) ||
           (needs_result_texts && record.task_result_list.empty());
}

// The code and text a failed task is reported with. The service's code when it gave one;
// otherwise one of the client's own, so that a failure never reads as NO_ERROR_FOUND.
void failure_of(const TarnisTaskQueryResult& record, ErrorCode& error_code, std::string& error_text) {
    if (record.err_code != 0) {
        error_code = low_code(record.err_code);
        error_text = record.err_info;
    } else if (QTarnisOS::is_failed_task_state(record.task_state)) {
        error_code = ErrorCode::UNDEFINED_ERROR;
        error_text = record.err_info.empty() ? "task ended in state " + record.task_state : record.err_info;
    } else {
        error_code = ErrorCode::JSON_FIELD_ERROR;
        error_text = record.err_info.empty() ? "the task finished without a result" : record.err_info;
    }
}

// What keeps the state of an answered query from being read; empty when it can be read.
std::string unreadable_state(const TarnisTaskQueryResult& record) {
    JsonMsg::JsonParser reply;
    reply.load(record.reply_text);
    return QTarnisOS::task_state_problem(reply);
}

template <typename T>
bool is_empty_value(const std::vector<T>& value) {
    return value.empty();
}

bool is_empty_value(double) { return false; }

// The common end of every getter: wait for a final state, test for failure, read the value.
// `wait` fills the record (or code and text when it cannot); `read` turns the record into the
// value and says whether it could. The caller's value is written only on success.
template <typename Value, typename Wait, typename Read>
bool fetch_result(Wait&& wait, Read&& read, bool needs_result_texts, bool print_exceptions, Value& value,
                  ErrorCode& error_code, std::string& error_text) {
    try {
        TarnisTaskQueryResult record;
        if (!wait(record, error_code, error_text)) return false;
        if (task_failed(record, needs_result_texts)) {
            report_failed_task(record.err_info);
            failure_of(record, error_code, error_text);
            return false;
        }
        Value read_value{};
        const bool readable = read(record, read_value);
        if (!readable || is_empty_value(read_value)) {
            error_code = ErrorCode::JSON_FIELD_ERROR;
            error_text = readable ? "the task result is empty" : "the task result could not be read";
            SERVICE_LOG_ERROR << error_text << ", task: " << record.task_id;
            return false;
        }
        value = std::move(read_value);
        error_code = ErrorCode::NO_ERROR_FOUND;
        error_text.clear();
        return true;
    } catch (const std::exception& e) {
        SERVICE_LOG_ERROR << "Exception happended: " << e.what();
        if (print_exceptions) std::cout << "Exception happended: " << e.what() << std::flush;
        error_code = ErrorCode::UNDEFINED_ERROR;
        error_text = e.what();
        return false;
    }
}

}  // namespace

bool QTarnisService::query_possible(const std::string& task_id, ErrorCode& error_code, std::string& error_text) const {
    if (task_id.empty()) {
        error_code = ErrorCode::ERR_PARAMETER;
        error_text = "task id is empty";
        return false;
    }
    if (!backend().has_token()) {
        error_code = ErrorCode::UNDEFINED_ERROR;
        error_text = "not logged in: there is no token to query the task with";
        return false;
    }
    return true;
}

bool QTarnisService::wait_for_final_state(const std::string& task_id, TarnisTaskQueryResult& record,
                                          ErrorCode& error_code, std::string& error_text) {
    if (!query_possible(task_id, error_code, error_text)) {
        SERVICE_LOG_ERROR << error_text;
        return false;
    }
    // A query that fails (each after the poster's own retries) or answers with a state that cannot
    // be read tells nothing about the task; when that goes on, the service will not tell us the
    // state and waiting on would never end.
    int failed_queries = 0;
    for (;;) {
        const bool answered = backend().execute_query_task_state(task_id, record);
        QTarnisOS::interruptible_sleep(QTarnisOS::service_timings().getter_poll_interval);
        std::cout << std::endl << "state:" << record.task_state << std::endl;
        if (QTarnisOS::is_final_task_state(record.task_state)) return true;
        const std::string problem = answered ? unreadable_state(record) : std::string();
        if (answered && problem.empty()) {
            failed_queries = 0;
            continue;
        }
        ++failed_queries;
        if (failed_queries >= QTarnisOS::service_timings().state_query_failures) {
            const std::string times = std::to_string(failed_queries) + " times in a row";
            if (answered) {
                error_code = ErrorCode::JSON_FIELD_ERROR;
                error_text = "the task state could not be read " + times + ": " + problem;
            } else {
                error_code = ErrorCode::UNDEFINED_ERROR;
                error_text = "the task state query failed " + times;
            }
            SERVICE_LOG_ERROR << error_text << ", task: " << task_id;
            return false;
        }
    }
}

// The six getters: each names its reader and what it needs of the record.

namespace {

// How the getters differ besides their reader: the measurement and expectation getters fail a
// finished task without result texts, the tomography getters leave that to the reader; only the
// fidelity getter keeps exceptions off the console.
constexpr bool kNeedsResultTexts = true;
constexpr bool kPrintsExceptions = true;

// The value is the first text. The others are read too, as a synchronous run reads them, so that
// a result holding a text that is no number fails here as it fails there; such a text throws, and
// the getter's handler reports it.
bool read_first_number(const TarnisTaskQueryResult& record, double& out) {
    const std::vector<std::string>& texts = record.task_result_list;
    out = QTarnisOS::result_number(texts.front());
    for (auto text = texts.begin() + 1; text != texts.end(); ++text) QTarnisOS::result_number(*text);
    return true;
}

template <typename Maps>
bool read_result_texts(const TarnisTaskQueryResult& record, Maps& out) {
    return QTarnisOS::QTarnisBackend::parse_task_result(record.task_result_list, out);
}

bool read_qst_density(const TarnisTaskQueryResult& record, std::vector<ProbMap>& out) {
    return QTarnisOS::QTarnisBackend::parse_qst_density(record.qst_result, out);
}

bool read_qst_fidelity(const TarnisTaskQueryResult& record, double& out) {
    return QTarnisOS::QTarnisBackend::parse_qst_fidelity(record.qst_fidelity, out);
}

}  // namespace

bool QTarnisService::get_expectation_result(const std::string& task_id, double& value, ErrorCode& error_code,
                                            std::string& error_text) {
    const auto wait = [&](auto&... out) { return wait_for_final_state(task_id, out...); };
    return fetch_result(wait, read_first_number, kNeedsResultTexts, kPrintsExceptions, value, error_code, error_text);
}

bool QTarnisService::get_measure_result(const std::string& task_id, std::vector<ProbMap>& value, ErrorCode& error_code,
                                        std::string& error_text) {
    const auto wait = [&](auto&... out) { return wait_for_final_state(task_id, out...); };
    return fetch_result(wait, read_result_texts<std::vector<ProbMap>>, kNeedsResultTexts, kPrintsExceptions, value,
                        error_code, error_text);
}

bool QTarnisService::get_measure_result(const std::string& task_id, std::vector<CountMap>& value, ErrorCode& error_code,
                                        std::string& error_text) {
    const auto wait = [&](auto&... out) { return wait_for_final_state(task_id, out...); };
    return fetch_result(wait, read_result_texts<std::vector<CountMap>>, kNeedsResultTexts, kPrintsExceptions, value,
                        error_code, error_text);
}

bool QTarnisService::get_qst_result(const std::string& task_id, std::vector<ProbMap>& value, ErrorCode& error_code,
                                    std::string& error_text) {
    const auto wait = [&](auto&... out) { return wait_for_final_state(task_id, out...); };
    return fetch_result(wait, read_result_texts<std::vector<ProbMap>>, !kNeedsResultTexts, kPrintsExceptions, value,
                        error_code, error_text);
}

bool QTarnisService::get_qst_density_result(const std::string& task_id, std::vector<ProbMap>& value,
                                            ErrorCode& error_code, std::string& error_text) {
    const auto wait = [&](auto&... out) { return wait_for_final_state(task_id, out...); };
    return fetch_result(wait, read_qst_density, !kNeedsResultTexts, kPrintsExceptions, value, error_code, error_text);
}

bool QTarnisService::get_qst_fidelity_result(const std::string& task_id, double& value, ErrorCode& error_code,
                                             std::string& error_text) {
    const auto wait = [&](auto&... out) { return wait_for_final_state(task_id, out...); };
    return fetch_result(wait, read_qst_fidelity, !kNeedsResultTexts, !kPrintsExceptions, value, error_code, error_text);
}

// Single queries.

bool QTarnisService::query_task_state_vec(const std::string& task_id, TarnisTaskQueryResult& result) {
    ErrorCode code = ErrorCode::NO_ERROR_FOUND;
    std::string text;
    if (!query_possible(task_id, code, text)) {
        SERVICE_LOG_ERROR << text;
        result.err_code = static_cast<std::uint32_t>(code);
        result.err_info = text;
        return false;
    }
    return backend().execute_query_task_state(task_id, result);
}

namespace {

std::string result_file_name(const std::string& folder, const std::string& stem) {
    if (folder.empty()) return stem + ".json";
    if (folder.back() == '/' || (folder.size() == 2 && folder[1] == ':')) return folder + stem + ".json";
    return folder + "/" + stem + ".json";
}

// Writes text into a file that did not exist before, named after the current time in
// milliseconds; a name taken already (by another save in the same millisecond, or by anything
// else) gets a counter. On success name holds the full name; false, reported on standard error
// whatever the log switch, when no file could be created or the text could not be written.
bool save_new_result_file(const std::string& folder, const std::string& text, std::string& name) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string stamp = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < kResultFileAttempts && file == nullptr; ++attempt) {
        name = result_file_name(folder, attempt == 0 ? stamp : stamp + "_" + std::to_string(attempt));
        file = std::fopen(name.c_str(), "wbx");  // exclusive: never truncates an existing file
        if (file == nullptr && errno != EEXIST) break;
    }
    if (file == nullptr) {
        SERVICE_LOG_ERROR << "Can't open this file: " << name;
        std::cerr << "Can't open this file: " << name << std::endl;
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // Half a reply would pass for a result; better no file at all.
        std::remove(name.c_str());
        SERVICE_LOG_ERROR << "Can't write this file: " << name;
        std::cerr << "Can't write this file: " << name << std::endl;
        return false;
    }
    return true;
}

}  // namespace

bool QTarnisService::query_result(const std::string& task_id, TarnisTaskQueryResult& result, bool is_save,
                                  std::string& file_path) {
    const bool ok = query_task_state_vec(task_id, result);
    if (!ok || !is_save) return ok;
    if (result.task_state != QTarnisOS::TaskState::FINISHED.text) return ok;
    std::string name;
    if (!save_new_result_file(file_path, result.reply_text, name)) {
        file_path = name;
        return false;
    }
    file_path = name;
    std::cout << "task result is saved in file: " << file_path << std::endl;
    return ok;
}

bool QTarnisService::query_compile_prog(std::string task_id, std::string& prog, bool without_compensate) {
    if (task_id.empty()) {
        SERVICE_LOG_ERROR << "task id is empty";
        return false;
    }
    return backend().execute_query_compile_prog(std::move(task_id), prog, without_compensate);
}

// Parse helpers for results the caller already holds.

bool QTarnisService::parse_task_result(const std::string& result_str, ProbMap& result) {
    return QTarnisOS::QTarnisBackend::parse_task_result(result_str, result);
}

bool QTarnisService::parse_probability_result(const std::vector<std::string>& result_str,
                                              std::vector<ProbMap>& result) {
    return QTarnisOS::QTarnisBackend::parse_task_result(result_str, result);
}

bool QTarnisService::parse_prob_counts_result(const std::vector<std::string>& result_str,
                                              std::vector<CountMap>& result) {
    return QTarnisOS::QTarnisBackend::parse_task_result(result_str, result);
}

ErrorCode QTarnisService::parser_expectation_result(const std::string& json_str, std::vector<double>& result) {
    JsonMsg::JsonParser parser;
    parser.load(json_str);
    return QTarnisOS::QTarnisBackend::parser_expectation_result_vec(parser, result);
}

ErrorCode QTarnisService::parser_sync_result(const std::string& json_str, std::vector<ProbMap>& result) {
    JsonMsg::JsonParser parser;
    parser.load(json_str);
    return QTarnisOS::QTarnisBackend::parser_probability_result_vec(parser, result);
}

ErrorCode QTarnisService::get_token(const std::string& rep_json) {
    std::string reply = rep_json;
    return backend().get_token(reply);
}

bool QTarnisService::tcp_recv(const std::string& ip, std::uint16_t port, const std::string& task_id,
                              std::string& result) {
    return tcp_recv_task_result(ip, port, task_id, result);
}

// The Python methods' list shapes.

ResultTriple<double> QTarnisService::get_expectation_result_list(const std::string& task_id) {
    ResultTriple<double> out;
    get_expectation_result(task_id, out.value, out.error_code, out.error_text);
    return out;
}

ResultTriple<std::vector<ProbMap>> QTarnisService::get_measure_result_list(const std::string& task_id) {
    ResultTriple<std::vector<ProbMap>> out;
    get_measure_result(task_id, out.value, out.error_code, out.error_text);
    return out;
}

ResultTriple<std::vector<CountMap>> QTarnisService::get_measure_counts_result_list(const std::string& task_id) {
    ResultTriple<std::vector<CountMap>> out;
    get_measure_result(task_id, out.value, out.error_code, out.error_text);
    return out;
}

ResultTriple<std::vector<ProbMap>> QTarnisService::get_qst_result_list(const std::string& task_id) {
    ResultTriple<std::vector<ProbMap>> out;
    get_qst_result(task_id, out.value, out.error_code, out.error_text);
    return out;
}

ResultTriple<std::vector<ProbMap>> QTarnisService::get_qst_density_result_list(const std::string& task_id) {
    ResultTriple<std::vector<ProbMap>> out;
    get_qst_density_result(task_id, out.value, out.error_code, out.error_text);
    return out;
}

ResultTriple<double> QTarnisService::get_qst_fidelity_result_list(const std::string& task_id) {
    ResultTriple<double> out;
    get_qst_fidelity_result(task_id, out.value, out.error_code, out.error_text);
    return out;
}

namespace {

TaskQueryList to_list(TarnisTaskQueryResult&& record) {
    TaskQueryList out;
    out.task_state = std::move(record.task_state);
    out.task_results = std::move(record.task_result_list);
    out.error_code = record.err_code;
    out.error_text = std::move(record.err_info);
    return out;
}

}  // namespace

TaskQueryList QTarnisService::query_result_list(const std::string& task_id) {
    TarnisTaskQueryResult record;
    query_task_state_vec(task_id, record);
    return to_list(std::move(record));
}

TaskQueryList QTarnisService::query_result_list(const std::string& task_id, bool is_save,
                                                const std::string& file_path) {
    TarnisTaskQueryResult record;
    std::string path = file_path;
    query_result(task_id, record, is_save, path);
    return to_list(std::move(record));
}

CompileProgList QTarnisService::query_compile_prog_list(const std::string& task_id, bool without_compensate) {
    CompileProgList out;
    query_compile_prog(task_id, out.prog, without_compensate);
    return out;
}

TcpRecvList QTarnisService::tcp_recv_list(const std::string& ip, std::uint16_t port, const std::string& task_id) {
    TcpRecvList out;
    out.ok = tcp_recv(ip, port, task_id, out.text);
    return out;
}

std::vector<std::vector<double>> QTarnisService::parser_expectation_result_list(const std::string& json_str) {
    std::vector<std::vector<double>> out(1);
    parser_expectation_result(json_str, out.front());
    return out;
}

}  // namespace Zelqor3
