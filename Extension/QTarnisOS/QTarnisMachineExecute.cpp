// The task execution engine of the machine object: submission with retries, the wait for the
// result on the task's result channel, the hand-over of a received result, polling of the task
// state when the channel yields nothing, and the one-shot asynchronous submissions.

#include "QTarnisOS/QTarnisMachineImp.h"

#include <exception>
#include <iostream>

#include "QTarnisOS/QTarnisMachineLog.h"
#include "QTarnisOS/ResultParsers.h"
#include "QTarnisOS/ServicePaths.h"
#include "QTarnisOS/ServiceTimings.h"
#include "QTarnisOS/TCPClient.h"

namespace QTarnisOS {

namespace {

constexpr const char* kPostFailed = "Error: tarnisos machine curl post fail:";
constexpr const char* kTaskExecuteError = "task execute error";

// The task id of a submission's reply, written only when the service accepted the task: a refused
// task may still be given an id, and it must not pass for a submitted one.
ErrorCode accepted_task_id(const std::string& reply, std::string& task_id) {
    JsonMsg::JsonParser parser;
    parser.load(reply);
    const ErrorCode code = reply_error_code(parser);
    if (code != ErrorCode::NO_ERROR_FOUND) {
        MACHINE_LOG_ERROR << "Task failed, errCode: " << static_cast<std::uint32_t>(code)
                          << ", errInfo: " << parser.get_string("errInfo");
        return code;
    }
    const std::string id = parser.get_string("taskId");
    if (id.empty()) return ErrorCode::JSON_FIELD_ERROR;
    task_id = id;
    return ErrorCode::NO_ERROR_FOUND;
}

}  // namespace

template <typename T>
ErrorCode QTarnisMachineImp::synchronous_execute(const std::string& url, const std::string& body,
                                                 ResultParser<T> parser, T& result) {
    return synchronous_execute_impl<T>("synchronous_execute start...", url, body, parser, result);
}

template <typename T>
ErrorCode QTarnisMachineImp::synchronous_execute_vec(const std::string& url, const std::string& body,
                                                     ResultParser<T> parser, T& result) {
    return synchronous_execute_impl<T>("synchsronous_execute_vec start...", url, body, parser, result);
}

template <typename T>
ErrorCode QTarnisMachineImp::synchronous_execute_impl(const char* start_text, const std::string& url,
                                                      const std::string& body, ResultParser<T> parser, T& result) {
    MACHINE_LOG_INFO << start_text;
    MACHINE_LOG_INFO << "req_str: " << loggable_body(body);

    std::string reply;
    if (!post_with_retries(url, body, reply, kPostFailed, false)) return ErrorCode::ERR_TCP_INIT_FATLT;

    try {
        MACHINE_LOG_INFO << "on json parser:" << loggable_body(reply);
        JsonMsg::JsonParser submitted;
        submitted.load(reply);
        const ErrorCode code = reply_error_code(submitted);
        const std::string task_id = submitted.get_string("taskId");
        if (task_id.empty() || code != ErrorCode::NO_ERROR_FOUND) {
            const std::string info = submitted.get_string("errInfo");
            MACHINE_LOG_ERROR << "Task failed, errCode: " << static_cast<std::uint32_t>(code) << ", errInfo: " << info;
            std::cout << "Task failed, errCode: " << static_cast<std::uint32_t>(code) << ", errInfo: " << info
                      << std::endl;
            // Without a task id there is nothing to wait for, whatever the code says.
            return code != ErrorCode::NO_ERROR_FOUND ? code : ErrorCode::JSON_FIELD_ERROR;
        }
        MACHINE_LOG_INFO << "task id:" << task_id;

        std::string msg;
        if (!wait_on_result_channel(task_id, msg)) return poll_task_result(reply, task_id, parser, result);

        MACHINE_LOG_INFO << "Got task_result for task " << task_id << ", task_result:" << loggable_body(msg);
        JsonMsg::JsonParser received;
        received.load(msg);
        // A failed task's own code says why it failed; the parser only knows that the result is
        // missing, and some parsers do not look at the code at all.
        const ErrorCode reported = reply_error_code(received);
        if (reported != ErrorCode::NO_ERROR_FOUND) {
            // What a failed task's message carries is no result: the caller's result stays as it
            // is, as when polling finds the task failed. The parser still reads the message for
            // the failure report that some parsers print.
            T discarded{};
            parser(received, discarded);
            return reported;
        }
        return parser(received, result);
    } catch (const std::exception& e) {
        MACHINE_LOG_ERROR << "tarnisos machine synchronous_execute fail: " << e.what();
        throw;
    }
}

bool QTarnisMachineImp::wait_on_result_channel(const std::string& task_id, std::string& msg) {
    // The channel listens next to the HTTP port.
    const std::uint16_t port = static_cast<std::uint16_t>(m_tcp_port + 1);
    Zelqor3::TCPClient client;
    if (!client.init(m_tcp_ip.c_str(), port, task_id)) return false;

    client.send_data(task_id, TCPMsg::TcpMsgType::heart_beat);
    client.start_heart();
    const bool received = client.wait_recv_task_result(msg, task_id);
    client.stop();
    if (!received) return false;

    MACHINE_LOG_INFO << "recved msg: " << loggable_body(msg) << " task id: " << task_id;
    // The message goes through the hand-over map and straight back, as a message from any other
    // receiver would: the map's rules apply to it too (it must be JSON and name this task, and a
    // message stored earlier for the task comes first), so a stray result is never taken.
    handle_recv_msg(msg);
    std::string taken = get_result_blocking(task_id);
    if (taken == kNoMessage) return false;
    msg = std::move(taken);
    return true;
}

template <typename T>
ErrorCode QTarnisMachineImp::poll_task_result(const std::string& submit_reply, const std::string& task_id,
                                              ResultParser<T> parser, T& result) {
    MACHINE_LOG_INFO << "task_State 1 is System received task.\ntask_State 2 is system calculating task.\n"
                        "task_State 5 is task in queue.";
    const std::string url = m_url + kQueryPath;
    // Replies in a row whose state cannot be read: they tell nothing about the task, and a service
    // that keeps sending them would keep the run waiting for ever.
    int unreadable = 0;
    for (unsigned long pass = 1;; ++pass) {
        // The submission reply names the task; it serves as the query body as it is.
        std::string reply;
        if (!query_task_state_execute(url, submit_reply, reply)) {
            MACHINE_LOG_ERROR << "Task state query gave up for task " << task_id << ": " << reply;
            return ErrorCode::ERR_TCP_INIT_FATLT;
        }
        MACHINE_LOG_INFO << "On " << pass << " times queryResult is :" << loggable_body(reply);

        JsonMsg::JsonParser state_reply;
        state_reply.load(reply);
        const std::string problem = task_state_problem(state_reply);
        if (!problem.empty()) {
            ++unreadable;
            if (unreadable >= service_timings().state_query_failures) {
                MACHINE_LOG_ERROR << "The task state of task " << task_id << " could not be read " << unreadable
                                  << " times in a row: " << problem;
                return ErrorCode::JSON_FIELD_ERROR;
            }
            interruptible_sleep(service_timings().poll_interval);
            continue;
        }
        unreadable = 0;
        long state = 0;
        read_task_state_number(state_reply.get_string("taskState"), state);
        if (is_running_task_state(state)) {
            interruptible_sleep(service_timings().poll_interval);
            continue;
        }
        const ErrorCode code = reply_error_code(state_reply);
        if (code != ErrorCode::NO_ERROR_FOUND) {
            MACHINE_LOG_INFO << "Got task errInfo for task " << task_id
                             << ", task_result:" << state_reply.get_string("errInfo");
            return code;
        }
        return parser(state_reply, result);
    }
}

void QTarnisMachineImp::handle_recv_msg(std::string& msg) {
    MACHINE_LOG_INFO << "recv msg:" << loggable_body(msg);
    try {
        std::lock_guard<std::mutex> callbacks(m_callback_mutex);
        JsonMsg::JsonParser parser;
        if (!parser.load(msg)) {
            MACHINE_LOG_INFO << "tarnisos machine handle_recv_msg parser error";
            return;
        }
        if (!parser.has_member("taskId")) {
            MACHINE_LOG_INFO << "tarnisos machine handle_recv_msg parser error:can't find taskId";
            return;
        }
        const std::string task_id = parser.get_string("taskId");
        if (m_task_callbacks.find(task_id) == m_task_callbacks.end()) {
            MACHINE_LOG_INFO << "find task:" << task_id;
        }
        {
            std::lock_guard<std::mutex> messages(m_msg_mutex);
            // The first message for a task stays until it is taken.
            m_recv_msgs.emplace(task_id, msg);
        }
        m_msg_cond.notify_all();
    } catch (const std::exception& e) {
        MACHINE_LOG_INFO << "tarnisos machine handle_recv_msg fail:" << e.what();
        throw;
    }
}

std::string QTarnisMachineImp::get_result_blocking(const std::string& task_id) {
    MACHINE_LOG_INFO << "On get_result_blocking for task: " << task_id;
    const ServiceTimings timings = service_timings();
    for (int lookup = 0; lookup < timings.handover_lookups; ++lookup) {
        {
            std::lock_guard<std::mutex> messages(m_msg_mutex);
            auto found = m_recv_msgs.find(task_id);
            if (found != m_recv_msgs.end()) {
                std::string msg = std::move(found->second);
                m_recv_msgs.erase(found);
                MACHINE_LOG_INFO << "Got msg for task " << task_id << ":" << loggable_body(msg);
                return msg;
            }
        }
        interruptible_sleep(timings.handover_interval);
    }
    MACHINE_LOG_INFO << "Warn: time-out on get-result-blocking";
    return kNoMessage;
}

std::size_t QTarnisMachineImp::pending_message_count() {
    std::lock_guard<std::mutex> messages(m_msg_mutex);
    return m_recv_msgs.size();
}

ErrorCode QTarnisMachineImp::asynchronous_execute(const std::string& url, const std::string& body,
                                                  std::string& task_id) {
    return asynchronous_submit("asynchronous_execute start...", false, url, body, task_id);
}

ErrorCode QTarnisMachineImp::asynchronous_execute_vec(const std::string& url, const std::string& body,
                                                      std::string& task_id) {
    return asynchronous_submit("asynchronous_execute_vec start...", true, url, body, task_id);
}

ErrorCode QTarnisMachineImp::asynchronous_submit(const char* start_text, bool log_body, const std::string& url,
                                                 const std::string& body, std::string& task_id) {
    MACHINE_LOG_INFO << start_text;
    if (log_body) {
        MACHINE_LOG_INFO << "json_task_msg : " << loggable_body(body);
    }

    std::string reply;
    if (!curl_post(url, body, reply)) {
        MACHINE_LOG_INFO << "tarnisos machine curl post fail:" << reply;
        return ErrorCode::JSON_FIELD_ERROR;
    }
    MACHINE_LOG_INFO << "str_resp : " << loggable_body(reply);
    return accepted_task_id(reply, task_id);
}

ErrorCode QTarnisMachineImp::synchronous_noise_learning(const std::string& url, const std::string& body,
                                                        std::string& out) {
    MACHINE_LOG_INFO << "synchronous_noise_learning start...";
    MACHINE_LOG_INFO << "req_str: " << loggable_body(body);

    std::string reply;
    if (!post_with_retries(url, body, reply, kPostFailed, false)) {
        out = kTaskExecuteError;
        return ErrorCode::ERR_TCP_INIT_FATLT;
    }
    MACHINE_LOG_INFO << "str_resp: " << loggable_body(reply);
    const ErrorCode code = accepted_task_id(reply, out);
    if (code != ErrorCode::NO_ERROR_FOUND) out = kTaskExecuteError;
    return code;
}

// The executors' result types.
using ProbabilityMaps = std::vector<ProbabilityMap>;
using CountMaps = std::vector<CountMap>;
template ErrorCode QTarnisMachineImp::synchronous_execute<ProbabilityMap>(const std::string&, const std::string&,
                                                                          ResultParser<ProbabilityMap>,
                                                                          ProbabilityMap&);
template ErrorCode QTarnisMachineImp::synchronous_execute<std::vector<double>>(const std::string&, const std::string&,
                                                                               ResultParser<std::vector<double>>,
                                                                               std::vector<double>&);
template ErrorCode QTarnisMachineImp::synchronous_execute_vec<std::string>(const std::string&, const std::string&,
                                                                           ResultParser<std::string>, std::string&);
template ErrorCode QTarnisMachineImp::synchronous_execute_vec<ProbabilityMaps>(const std::string&, const std::string&,
                                                                               ResultParser<ProbabilityMaps>,
                                                                               ProbabilityMaps&);
template ErrorCode QTarnisMachineImp::synchronous_execute_vec<CountMaps>(const std::string&, const std::string&,
                                                                         ResultParser<CountMaps>, CountMaps&);

}  // namespace QTarnisOS
