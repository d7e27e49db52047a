// The machine object's set-up, login and the two queries of the service protocol.

#include "QTarnisOS/QTarnisMachineImp.h"
#include "QTarnisOS/NumberText.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "QTarnisOS/HttpPoster.h"
#include "QTarnisOS/QTarnisMachineLog.h"
#include "QTarnisOS/ResultParsers.h"
#include "QTarnisOS/ServicePaths.h"
#include "QTarnisOS/ServiceTimings.h"
#include "QTarnisOS/TaskBodies.h"

namespace QTarnisOS {

namespace {

// The task's time report, printed whatever the log switch: the service's users read it on the
// console even with the log off.
void print_time_report(const JsonMsg::JsonParser& reply) {
    std::cout << "------------------- get time info ---------------------------" << std::endl;
    // Each key missing from the reply is skipped, so the report may be just the heading line.
    // Values that are present are read as unsigned 64-bit numbers.
    for (const char* key : {"aioExecuteTime", "queueTime", "compileTime", "totalTime"}) {
        if (reply.has_member(key)) std::cout << key << ": " << reply.get_uint64(key) << std::endl;
    }
}

// Where the host of a URL starts: after "//" and after a user name and password ("user:pw@"),
// whose '@' is the last one before the path.
std::size_t host_start(const std::string& url) {
    const auto slashes = url.find("//");
    const std::size_t start = slashes == std::string::npos ? 0 : slashes + 2;
    // With no path after the authority, find gives npos and the authority runs to the end of the
    // URL.
    const std::size_t end = std::min(url.find('/', start), url.size());
    // An empty authority (end equal to start) is not searched, which also keeps end - 1 from
    // wrapping when both are 0. An '@' found before start lies outside the authority and is
    // ignored by the check below.
    const auto at = end == start ? std::string::npos : url.rfind('@', end - 1);
    return at == std::string::npos || at < start ? start : at + 1;
}

// Builds one JSON object whose members are the given strings, in list order. Each pointer is
// dereferenced only during this call, so temporaries of the caller's full expression are fine.
std::string string_body(std::initializer_list<std::pair<const char*, const std::string*>> members) {
    JsonMsg::JsonParser builder;
    builder.begin_object();
    for (const auto& member : members) builder.add_member(member.first, *member.second);
    return builder.to_string(false);
}

}  // namespace

QTarnisMachineImp::QTarnisMachineImp() { http_global_init(); }

QTarnisMachineImp::~QTarnisMachineImp() { http_global_cleanup(); }

// m_log_enabled and m_url are replaced before any check. A refused URL therefore still becomes the
// base of later requests, while m_initialised stays false and a later call may try again.
bool QTarnisMachineImp::init(const std::string& url, bool log_enabled) {
    if (m_initialised.load()) return true;

    m_log_enabled.exchange(log_enabled);
    m_url = url;
    MACHINE_LOG_INFO << "tarnis addr:" << loggable_url(url);

    // The service speaks HTTP(S) only; any other scheme would hand the URL to another protocol
    // handler of libcurl (file, ftp, ...), so it is refused like any other unusable URL.
    if (!is_http_url(url)) {
        MACHINE_LOG_ERROR << "tarnisosmachine server error:invalid url scheme";
        return false;
    }
    // A ':' in the user name and password before the host is no port separator.
    const std::size_t host = host_start(url);
    const bool has_user_info = host > 0 && url[host - 1] == '@';
    const auto colon = url.rfind(':');
    const std::string port_text =
        colon == std::string::npos || (has_user_info && colon < host) ? std::string() : url.substr(colon + 1);
    if (port_text.empty()) {
        MACHINE_LOG_ERROR << "tarnisosmachine server error:invalid port";
        return false;
    }
    // A port beyond 16 bits would silently name another port; such a URL is refused.
    const unsigned long port = stoul_text(port_text);
    // A text such as "70000" converts without error but exceeds 65535, so it is refused here.
    if (port > std::numeric_limits<std::uint16_t>::max()) {
        MACHINE_LOG_ERROR << "tarnisosmachine server error:invalid port";
        return false;
    }

    const auto slashes = url.find("//");
    if (slashes == std::string::npos || host >= colon) {
        MACHINE_LOG_ERROR << "tarnisosmachine server error:invalid ip";
        return false;
    }
    m_tcp_port = static_cast<std::uint16_t>(port);
    // The channel connects to the host alone: a user name and password before it are for HTTP.
    m_tcp_ip = url.substr(host, colon - host);
    MACHINE_LOG_INFO << "tarnis tcp addr:" << m_tcp_ip << ' ' << m_tcp_port;
    // Set only after every check has passed, so a refused URL never marks the object as
    // initialised.
    m_initialised.exchange(true);
    return true;
}

bool QTarnisMachineImp::curl_post(const std::string& url, const std::string& body, std::string& reply) {
    return http_post(url, body, reply);
}

bool QTarnisMachineImp::post_with_retries(const std::string& url, const std::string& body, std::string& reply,
                                          const char* fail_text, bool log_url) {
    // The timings are copied once, so a change made while the retries run does not affect this
    // call.
    const ServiceTimings timings = service_timings();
    // attempt counts from 1. A post_attempts of 3 gives at most three posts with two sleeps
    // between them. A value of 1 or less gives a single post with no sleep.
    for (int attempt = 1;; ++attempt) {
        if (curl_post(url, body, reply)) return true;
        if (log_url) {
            MACHINE_LOG_ERROR << fail_text << reply << ", url:" << loggable_url(url);
        } else {
            MACHINE_LOG_ERROR << fail_text << reply;
        }
        if (attempt >= timings.post_attempts) return false;
        interruptible_sleep(timings.post_retry_interval);
    }
}

ErrorCode QTarnisMachineImp::execute_login_tarnis(const std::string& username, const std::string& password) {
    MACHINE_LOG_INFO << "execute_login_tarnis start...";
    // m_url is joined to the path as it stands. The credentials travel only in this body, which no
    // log line on this path prints: failures log the reply and the URL.
    return login_tarnis_execute(m_url + kLoginPath, string_body({{"username", &username}, {"password", &password}}));
}

ErrorCode QTarnisMachineImp::execute_login_tarnis_api(const std::string& api_key) {
    MACHINE_LOG_INFO << "execute_login_tarnis_with_api start...";
    return login_tarnis_execute(m_url + kApiLoginPath, string_body({{"apiKey", &api_key}}));
}

ErrorCode QTarnisMachineImp::login_tarnis_execute(const std::string& url, const std::string& body) {
    MACHINE_LOG_INFO << "login_tarnis execut start...";
    std::string reply;
    // A transport failure after every attempt comes back as JSON_FIELD_ERROR, whatever its cause.
    if (!post_with_retries(url, body, reply, "Error: tarnisos machine curl post fail: ")) {
        return ErrorCode::JSON_FIELD_ERROR;
    }
    return take_login_reply(reply);
}

ErrorCode QTarnisMachineImp::take_login_reply(const std::string& reply) {
    JsonMsg::JsonParser parser;
    parser.load(reply);
    // A reply that is not a JSON object or has no errCode gives UNDEFINED_ERROR and leaves the
    // stored token as it was.
    if (!parser.root().IsObject() || !parser.has_member("errCode")) return ErrorCode::UNDEFINED_ERROR;

    // Read as every reply is read: a negative code, a fraction or a text other than digits cannot mean success.
    const ErrorCode code = reply_error_code(parser);
    if (code != ErrorCode::NO_ERROR_FOUND) {
        MACHINE_LOG_ERROR << "Login failed! response: " << loggable_body(reply);
        return code;
    }
    // An empty token in a successful reply keeps the previous token, so later requests go on
    // sending the old one.
    const std::string token = parser.get_string("token");
    if (!token.empty()) m_token = token;
    return ErrorCode::NO_ERROR_FOUND;
}

bool QTarnisMachineImp::execute_query_task_state(const std::string& task_id, TarnisTaskQueryResult& result) {
    MACHINE_LOG_INFO << "execute_query_task_state start...";
    MACHINE_LOG_INFO << "Task id : " << task_id;
    // Both checks return before any request is made, leaving the result record untouched.
    if (task_id.empty()) {
        MACHINE_LOG_INFO << "taskId is empty";
        return false;
    }
    if (m_token.empty()) {
        MACHINE_LOG_INFO << "token is empty";
        return false;
    }
    // The token is put into this body, but the overload called here re-reads only taskId from it.
    return query_task_state_execute(m_url + kQueryPath, string_body({{"taskId", &task_id}, {"token", &m_token}}),
                                    result);
}

bool QTarnisMachineImp::query_task_state_execute(const std::string& url, const std::string& body,
                                                 TarnisTaskQueryResult& result) {
    MACHINE_LOG_INFO << "query_task_state_execute start...";
    JsonMsg::JsonParser request;
    request.load(body);
    // The task id is read back from the given body, so any JSON body will do as long as its taskId
    // is a non-empty string. Otherwise the query ends before posting.
    const std::string task_id = request.get_string("taskId");
    if (!request.is_string("taskId") || task_id.empty()) return false;

    // The service answers state queries by task id alone; nothing else of the body is sent.
    std::string reply;
    // The std::string third argument selects the overload that only posts with retries.
    if (!query_task_state_execute(url, string_body({{"taskId", &task_id}}), reply)) return false;
    MACHINE_LOG_INFO << "on json parser:" << loggable_body(reply);

    JsonMsg::JsonParser parser;
    parser.load(reply);
    // All five members must be present. A missing one returns false before anything is written to
    // result.
    for (const char* key : {"taskId", "taskState", "taskResult", "errCode", "errInfo"}) {
        if (!parser.has_member(key)) return false;
    }
    // Optional fields are written only when present with the expected type. A record reused across
    // queries therefore keeps earlier values of task_result_list, task_result, qst_result and
    // qst_fidelity when a later reply lacks them.
    if (parser.is_array("taskResult")) parser.get_string_array("taskResult", result.task_result_list);
    if (parser.is_string("taskResult")) result.task_result = parser.get_string("taskResult");
    if (parser.is_string("qSTResult")) result.qst_result = parser.get_string("qSTResult");
    if (parser.is_string("qSTFidelity")) result.qst_fidelity = parser.get_string("qSTFidelity");
    result.task_id = parser.get_string("taskId");
    result.task_state = parser.get_string("taskState");
    result.err_info = parser.get_string("errInfo");
    // The code as every reply is read, so that no code other than 0 passes for success; a
    // negative code keeps its sign in the record's 64 bits.
    result.err_code = parser.is_int("errCode")
                          ? static_cast<std::uint64_t>(static_cast<std::int64_t>(parser.get_int("errCode")))
                          : static_cast<std::uint32_t>(err_code_of(parser));
    // The raw reply is kept as received, including the members not read above.
    result.reply_text = reply;

    // The console report appears only when taskState matches the finished state's text exactly.
    if (result.task_state == TaskState::FINISHED.text) print_time_report(parser);
    MACHINE_LOG_INFO << "task state: " << result.task_state;
    return true;
}

bool QTarnisMachineImp::query_task_state_execute(const std::string& url, const std::string& body, std::string& reply) {
    MACHINE_LOG_INFO << "query_task_state_execute start...";
    return post_with_retries(url, body, reply, "Error: tarnisos machine curl post fail:");
}

bool QTarnisMachineImp::execute_query_compile_prog(std::string task_id, std::string& prog, bool& without_compensate) {
    MACHINE_LOG_INFO << "execute_query_task_state start...";
    MACHINE_LOG_INFO << "Task id : " << task_id;
    std::string body;
    // Unlike the state query, this one is still sent without a token. Its key is "taskid" in lower
    // case, not "taskId".
    if (m_token.empty()) {
        MACHINE_LOG_INFO << "token is empty";
        body = string_body({{"taskid", &task_id}});
    } else {
        body = string_body({{"taskid", &task_id}, {"token", &m_token}});
    }
    return query_compile_prog_execute(m_url + kTaskInfoPath, body, without_compensate, prog);
}

bool QTarnisMachineImp::query_compile_prog_execute(const std::string& url, const std::string& body,
                                                   bool& without_compensate, std::string& prog) {
    MACHINE_LOG_INFO << "query_compile_prog_execut start...";
    // prog doubles as the reply buffer. On every false return from here on, it holds the reply
    // text rather than a program.
    if (!post_with_retries(url, body, prog, "Error: tarnisos machine curl post fail:")) return false;

    JsonMsg::JsonParser parser;
    parser.load(prog);
    // This reply carries its code as text; only the text "0" is success.
    if (parser.has_member("errCode")) {
        const std::string code = parser.get_string("errCode");
        if (code != "0") {
            const std::string info = parser.get_string("errInfo");
            std::cout << "errCode: " << code << std::endl;
            std::cout << "errInfo: " << info << std::endl;
            MACHINE_LOG_ERROR << "Error: Task execute failed!! errInfo: " << info;
            return false;
        }
    }
    // Both programs must be present and non-empty, even though only one of them is returned.
    if (!parser.has_member("compile_output_prog") || !parser.has_member("without_compensate_prog")) {
        MACHINE_LOG_ERROR << "Error: tarnisos machine get query result msg fail";
        return false;
    }
    const std::string compiled = parser.get_string("compile_output_prog");
    const std::string uncompensated = parser.get_string("without_compensate_prog");
    if (compiled.empty() || uncompensated.empty()) {
        static const char* const kMissing = "taskinfo does not have without_compensate_prog or compile_output_prog!!!";
        MACHINE_LOG_ERROR << kMissing;
        std::cout << kMissing << std::endl;
        return false;
    }
    // without_compensate is only read here. True returns without_compensate_prog and false returns
    // compile_output_prog.
    prog = without_compensate ? uncompensated : compiled;
    return true;
}

// Request bodies: the shared builders, given this machine's token.

void QTarnisMachineImp::build_meta_json(rapidjson::Value& prog_array, rapidjson::Value& body,
                                        rapidjson::Document::AllocatorType& allocator, const CalcConfig& config,
                                        QMType type) {
    // The stored token is passed as it is at the time of the call. A body built before a
    // successful login therefore carries whatever m_token then holds.
    QTarnisOS::build_meta_json(m_token, prog_array, body, allocator, config, type);
}

std::string QTarnisMachineImp::build_chip_measure_tasks_json_msg(const CalcConfig& config) {
    return QTarnisOS::build_chip_measure_tasks_json_msg(m_token, config);
}

std::string QTarnisMachineImp::build_chip_measure_tasks_json_msg_without_prog(const CalcConfig& config) {
    return QTarnisOS::build_chip_measure_tasks_json_msg_without_prog(m_token, config);
}

std::string QTarnisMachineImp::build_chip_expectation_task_json_msg(const CalcConfig& config,
                                                                    const std::vector<std::uint32_t>& qubits) {
    return QTarnisOS::build_chip_expectation_task_json_msg(m_token, config, qubits);
}

std::string QTarnisMachineImp::build_chip_qst_task_json_msg(const CalcConfig& config) {
    return QTarnisOS::build_chip_qst_task_json_msg(m_token, config);
}

// This builder and the noise-learning builder below take no token, unlike the others.
std::string QTarnisMachineImp::build_chip_em_compute_task_json_msg(const std::string& parameters) {
    return QTarnisOS::build_chip_em_compute_task_json_msg(parameters);
}

std::string QTarnisMachineImp::build_chip_noise_learning_task_json_msg(const std::string& parameters) {
    return QTarnisOS::build_chip_noise_learning_task_json_msg(parameters);
}

std::string QTarnisMachineImp::build_run_simulator_task_json_msg(const std::string& prog, const std::string& cluster_id,
                                                                 const std::uint32_t& shot) {
    return QTarnisOS::build_run_simulator_task_json_msg(m_token, prog, cluster_id, shot);
}

std::string QTarnisMachineImp::build_run_simulator_task_json_msg(const std::string& prog,
                                                                 const std::vector<std::uint32_t>& qubits,
                                                                 const std::string& cluster_id) {
    return QTarnisOS::build_run_simulator_task_json_msg(m_token, prog, qubits, cluster_id);
}

}  // namespace QTarnisOS
