#pragma once
// QTarnisBackend: the one object through which the service object reaches the transport. It
// keeps the service URL and the log flag, owns the machine object and forwards every service
// operation to it, re-running the machine's initialisation first for the task operations. While
// the machine cannot be initialised from the URL those operations answer ERR_TCP_INIT_FATLT (or
// the empty or placeholder text the operation gives instead).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QTarnisOS/JsonParser.h"
#include "QTarnisOS/QTarnisMachineImp.h"
#include "QTarnisOS/QTarnisTypes.h"

namespace QTarnisOS {

class QTarnisBackend {
public:
    QTarnisBackend() = default;
    virtual ~QTarnisBackend() = default;
    QTarnisBackend(const QTarnisBackend&) = delete;
    QTarnisBackend& operator=(const QTarnisBackend&) = delete;

    // Keeps the URL and the log flag and replaces the machine object with a new one (the login
    // token goes with the old one). True when the new machine object took the URL.
    bool init(const std::string& url, bool log_enabled);

    // Takes the token from a login reply obtained elsewhere; posts nothing.
    ErrorCode get_token(std::string& reply);

    // Task operations.
    ErrorCode execute_measure_task_vec(const CalcConfig& config, std::string& result);
    ErrorCode execute_measure_task_vec(const CalcConfig& config, std::vector<std::map<std::string, double>>& result);
    ErrorCode execute_measure_task_vec(const CalcConfig& config,
                                       std::vector<std::map<std::string, std::uint64_t>>& result);
    ErrorCode async_execute_measure_task_vec(const CalcConfig& config, std::string& task_id);
    ErrorCode execute_expectation_task(const CalcConfig& config, const std::vector<std::uint32_t>& qubits,
                                       std::vector<double>& result);
    std::string async_execute_expectation_task(const CalcConfig& config, const std::vector<std::uint32_t>& qubits,
                                               std::vector<double>& unused);
    ErrorCode execute_em_compute_task(const std::string& parameters, std::string& text, std::vector<double>& result);
    ErrorCode async_execute_em_compute_task(const std::string& parameters, std::string& task_id);
    ErrorCode execute_noise_learning_task(const std::string& parameters, std::string& task_id);
    ErrorCode execute_run_simulator_task(const std::string& prog, std::map<std::string, double>& result,
                                         const std::string& cluster_id, const std::uint32_t& shot);
    ErrorCode execute_run_simulator_task(const std::string& prog, const std::vector<std::uint32_t>& qubits,
                                         std::map<std::string, double>& result, const std::string& cluster_id);

    // Request bodies for callers that post them on their own; empty while the machine cannot be
    // initialised.
    std::string build_chip_measure_tasks_json_msg(const CalcConfig& config);
    std::string build_chip_measure_tasks_json_msg_without_prog(const CalcConfig& config);
    std::string build_chip_expectation_task_json_msg(const CalcConfig& config,
                                                     const std::vector<std::uint32_t>& qubits);
    std::string build_chip_qst_task_json_msg(const CalcConfig& config);
    // The task-state query body {"token":...,"taskId":...}.
    std::string build_query_msg(const std::string& task_id);

    // Login and queries, forwarded without the initialisation check.
    ErrorCode execute_login_tarnis(const std::string& username, const std::string& password);
    ErrorCode execute_login_tarnis_api(const std::string& api_key);
    bool execute_query_task_state(const std::string& task_id, TarnisTaskQueryResult& result);
    bool execute_query_compile_prog(std::string task_id, std::string& prog, bool& without_compensate);
    // True once a login (or get_token) left a token with the current machine object; queries
    // without one cannot be made.
    bool has_token() const { return m_machine && m_machine->has_token(); }

    // Parsers of results the caller already holds.
    static ErrorCode parser_expectation_result_vec(JsonMsg::JsonParser& reply, std::vector<double>& result);
    static ErrorCode parser_probability_result_vec(JsonMsg::JsonParser& reply,
                                                   std::vector<std::map<std::string, double>>& result);
    static bool parse_task_result(const std::string& text, std::map<std::string, double>& result);
    static bool parse_task_result(const std::vector<std::string>& texts,
                                  std::vector<std::map<std::string, double>>& result);
    static bool parse_task_result(const std::vector<std::string>& texts,
                                  std::vector<std::map<std::string, std::uint64_t>>& result);
    static bool parse_qst_density(const std::string& text, std::vector<std::map<std::string, double>>& result);
    static bool parse_qst_fidelity(const std::string& text, double& result);

private:
    // The place where the back end would take over process signals. It takes none: a crash must
    // stay a crash and Ctrl-C belongs to the embedding interpreter.
    static void install_signal_handlers();
    // The machine object, initialised from the stored URL; null when it cannot be.
    QTarnisMachineImp* ready_machine();

    std::unique_ptr<QTarnisMachineImp> m_machine;
    std::string m_url;
    bool m_log_enabled = false;
};

}  // namespace QTarnisOS
