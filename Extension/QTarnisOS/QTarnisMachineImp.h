#pragma once
// QTarnisMachineImp: the worker behind the back end. It holds the service's base URL, the login
// token and the address of the per-task result channel, and it carries every request to the
// service: login, the task-state and compiled-program queries, and the task submissions with
// their wait for the result (on the result channel, or by polling when the channel fails).
//
// The sources are split by theme: QTarnisMachineImp.cpp (set-up, login, queries),
// QTarnisMachineExecute.cpp (the executors and the hand-over of received results) and
// QTarnisMachineTasks.cpp (one operation per kind of task).
//
// Every wait and retry takes its length from service_timings() and may be abandoned through the
// stop check (WaitInterrupted passes through every handler here).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "QTarnisOS/JsonParser.h"
#include "QTarnisOS/QTarnisTypes.h"
#include "QTarnisOS/RapidJson.h"

namespace QTarnisOS {

class QTarnisBackend;

class QTarnisMachineImp {
public:
    // Reads a loaded result into the caller's result object and gives the result's code.
    template <typename T>
    using ResultParser = ErrorCode (&)(JsonMsg::JsonParser&, T&);
    using TaskCallback = std::function<void(std::shared_ptr<JsonMsg::JsonParser>)>;

    // What get_result_blocking gives when no message for the task arrived.
    static constexpr const char* kNoMessage = "error";

    // Starts libcurl's process-wide state (counted, so several objects may live at once).
    QTarnisMachineImp();
    // Ends this object's share of libcurl's process-wide state.
    virtual ~QTarnisMachineImp();
    QTarnisMachineImp(const QTarnisMachineImp&) = delete;
    QTarnisMachineImp& operator=(const QTarnisMachineImp&) = delete;

    // Takes the base URL (scheme://host:port) and the result-channel address from it. Once it
    // has succeeded it returns true at once and ignores the URL. A port text that does not start
    // with a number throws std::invalid_argument, as the standard conversion does.
    bool init(const std::string& url, bool log_enabled);

    // Login with user name and password, or with an API key. The token of the reply replaces the
    // stored one; it is never logged.
    ErrorCode execute_login_tarnis(const std::string& username, const std::string& password);
    ErrorCode execute_login_tarnis_api(const std::string& api_key);
    ErrorCode login_tarnis_execute(const std::string& url, const std::string& body);

    // Task-state query. False (record unchanged) when nothing could be asked or the reply lacks
    // the members of a state reply.
    bool execute_query_task_state(const std::string& task_id, TarnisTaskQueryResult& result);
    bool query_task_state_execute(const std::string& url, const std::string& body, TarnisTaskQueryResult& result);
    // Posts the body unchanged, with retries; true at the first completed transfer.
    bool query_task_state_execute(const std::string& url, const std::string& body, std::string& reply);

    // The compiled program of a task, with or without compensation.
    bool execute_query_compile_prog(std::string task_id, std::string& prog, bool& without_compensate);
    bool query_compile_prog_execute(const std::string& url, const std::string& body, bool& without_compensate,
                                    std::string& prog);

    // Task operations. The synchronous ones block until the task has ended.
    ErrorCode execute_measure_task_vec(const CalcConfig& config, std::string& result);
    ErrorCode execute_measure_task_vec(const CalcConfig& config, std::vector<std::map<std::string, double>>& result);
    ErrorCode execute_measure_task_vec(const CalcConfig& config,
                                       std::vector<std::map<std::string, std::uint64_t>>& result);
    ErrorCode async_execute_measure_task_vec(const CalcConfig& config, std::string& task_id);
    ErrorCode execute_expectation_task(const CalcConfig& config, const std::vector<std::uint32_t>& qubits,
                                       std::vector<double>& result);
    std::string async_execute_expectation_task(const CalcConfig& config, const std::vector<std::uint32_t>& qubits,
                                               std::vector<double>& unused);
    ErrorCode execute_em_compute_task(const std::string& parameters, std::string& unused, std::vector<double>& result);
    ErrorCode async_execute_em_compute_task(const std::string& parameters, std::string& task_id);
    ErrorCode execute_noise_learning_task(const std::string& parameters, std::string& task_id);
    ErrorCode execute_run_simulator_task(const std::string& prog, std::map<std::string, double>& result,
                                         const std::string& cluster_id, const std::uint32_t& shot);
    ErrorCode execute_run_simulator_task(const std::string& prog, const std::vector<std::uint32_t>& qubits,
                                         std::map<std::string, double>& result, const std::string& cluster_id);

    // Request bodies, with the stored token where the body carries one.
    void build_meta_json(rapidjson::Value& prog_array, rapidjson::Value& body,
                         rapidjson::Document::AllocatorType& allocator, const CalcConfig& config, QMType type);
    std::string build_chip_measure_tasks_json_msg(const CalcConfig& config);
    std::string build_chip_measure_tasks_json_msg_without_prog(const CalcConfig& config);
    std::string build_chip_expectation_task_json_msg(const CalcConfig& config,
                                                     const std::vector<std::uint32_t>& qubits);
    std::string build_chip_qst_task_json_msg(const CalcConfig& config);
    std::string build_chip_em_compute_task_json_msg(const std::string& parameters);
    std::string build_chip_noise_learning_task_json_msg(const std::string& parameters);
    std::string build_run_simulator_task_json_msg(const std::string& prog, const std::string& cluster_id,
                                                  const std::uint32_t& shot);
    std::string build_run_simulator_task_json_msg(const std::string& prog, const std::vector<std::uint32_t>& qubits,
                                                  const std::string& cluster_id);

    // Every HTTP request of the client goes through here.
    bool curl_post(const std::string& url, const std::string& body, std::string& reply);

    // Executors. The synchronous ones submit with retries, wait for the result on the result
    // channel or by polling and run the parser; the result object is touched only by the parser.
    template <typename T>
    ErrorCode synchronous_execute(const std::string& url, const std::string& body, ResultParser<T> parser, T& result);
    template <typename T>
    ErrorCode synchronous_execute_vec(const std::string& url, const std::string& body, ResultParser<T> parser,
                                      T& result);
    // Submit once; the task id is written only on success.
    ErrorCode asynchronous_execute(const std::string& url, const std::string& body, std::string& task_id);
    ErrorCode asynchronous_execute_vec(const std::string& url, const std::string& body, std::string& task_id);
    // Submit with retries; out is the task id, or "task execute error".
    ErrorCode synchronous_noise_learning(const std::string& url, const std::string& body, std::string& out);

    // Hand-over of a message received on the result channel to the waiting executor.
    void handle_recv_msg(std::string& msg);
    std::string get_result_blocking(const std::string& task_id);

    const std::string& url() const { return m_url; }
    const std::string& tcp_ip() const { return m_tcp_ip; }
    std::uint16_t tcp_port() const { return m_tcp_port; }
    bool is_initialised() const { return m_initialised.load(); }
    bool has_token() const { return !m_token.empty(); }
    // Messages handed over but never taken (under a task id nobody waited for).
    std::size_t pending_message_count();

private:
    friend class QTarnisBackend;

    template <typename T>
    ErrorCode synchronous_execute_impl(const char* start_text, const std::string& url, const std::string& body,
                                       ResultParser<T> parser, T& result);
    // Posts with the shared retry rule; false after the last failed post. Each failure is
    // logged as fail_text followed by the failure and, for login and queries, the URL (the task
    // executors' line names no URL).
    bool post_with_retries(const std::string& url, const std::string& body, std::string& reply, const char* fail_text,
                           bool log_url = true);
    // Waits for the task's result on the result channel; true with the message taken over.
    bool wait_on_result_channel(const std::string& task_id, std::string& msg);
    template <typename T>
    ErrorCode poll_task_result(const std::string& submit_reply, const std::string& task_id, ResultParser<T> parser,
                               T& result);
    ErrorCode asynchronous_submit(const char* start_text, bool log_body, const std::string& url,
                                  const std::string& body, std::string& task_id);
    // Stores a token from a login reply; shared with QTarnisBackend::get_token.
    ErrorCode take_login_reply(const std::string& reply);

    std::string m_url;
    std::string m_token;
    // The flag init was given. Kept, but never read: the process-wide log switch alone decides
    // what is logged.
    std::atomic<bool> m_log_enabled{false};
    std::string m_tcp_ip;
    std::uint16_t m_tcp_port = 0;
    // Looked up by handle_recv_msg, but nothing ever registers a callback, so the lookup always
    // misses. Kept with its mutex because the hand-over's lock order (callback mutex, then
    // message mutex) is built around them.
    std::mutex m_callback_mutex;
    std::unordered_map<std::string, TaskCallback> m_task_callbacks;
    std::mutex m_msg_mutex;
    // Notified after each insert into m_recv_msgs; nobody waits on it, get_result_blocking polls.
    std::condition_variable m_msg_cond;
    std::unordered_map<std::string, std::string> m_recv_msgs;
    std::atomic<bool> m_initialised{false};
};

}  // namespace QTarnisOS
