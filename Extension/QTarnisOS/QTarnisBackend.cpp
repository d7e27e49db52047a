// The back end: initialisation check, forwarding, and the login-reply and result-text helpers.

#include "QTarnisOS/QTarnisBackend.h"

#include "QTarnisOS/ResultParsers.h"
#include "QTarnisOS/TaskBodies.h"

namespace QTarnisOS {

namespace {
// Placeholder written into task ids and text outputs when a task could not be started.
constexpr const char* kNotExecuted = "task not execute";
// What async_execute_expectation_task returns when no machine is ready.
constexpr const char* kNoExpectationTask = "default";
}  // namespace

void QTarnisBackend::install_signal_handlers() {
    // Deliberately empty. Turning SIGSEGV, SIGABRT or SIGTERM into a quiet exit with status 0
    // would hide crashes from whoever runs us, and taking SIGINT would break Python's own
    // KeyboardInterrupt; our waits notice Ctrl-C through the stop check instead.
}

// The URL and flag are stored first because ready_machine re-runs the machine's init from them on
// every task operation. Replacing m_machine destroys the old machine and any login token it held.
// The new machine is kept even when its init answers false, so login and queries can still reach
// it.
bool QTarnisBackend::init(const std::string& url, bool log_enabled) {
    m_url = url;
    m_log_enabled = log_enabled;
    install_signal_handlers();
    auto fresh = std::make_unique<QTarnisMachineImp>();
    m_machine = std::move(fresh);
    return m_machine->init(m_url, m_log_enabled);
}

// A back end never initialised has no machine and gives null; otherwise init runs again each time,
// so a URL the machine refused keeps giving null here.
QTarnisMachineImp* QTarnisBackend::ready_machine() {
    if (!m_machine || !m_machine->init(m_url, m_log_enabled)) return nullptr;
    return m_machine.get();
}

// No readiness check: only a missing machine fails, and it answers UNDEFINED_ERROR rather than
// ERR_TCP_INIT_FATLT.
ErrorCode QTarnisBackend::get_token(std::string& reply) {
    if (!m_machine) return ErrorCode::UNDEFINED_ERROR;
    return m_machine->take_login_reply(reply);
}

// Each synchronous operation forwards unchanged once the machine is ready; when it is not, result
// is left as the caller passed it.
ErrorCode QTarnisBackend::execute_measure_task_vec(const CalcConfig& config, std::string& result) {
    auto* machine = ready_machine();
    return machine ? machine->execute_measure_task_vec(config, result) : ErrorCode::ERR_TCP_INIT_FATLT;
}

ErrorCode QTarnisBackend::execute_measure_task_vec(const CalcConfig& config,
                                                   std::vector<std::map<std::string, double>>& result) {
    auto* machine = ready_machine();
    return machine ? machine->execute_measure_task_vec(config, result) : ErrorCode::ERR_TCP_INIT_FATLT;
}

ErrorCode QTarnisBackend::execute_measure_task_vec(const CalcConfig& config,
                                                   std::vector<std::map<std::string, std::uint64_t>>& result) {
    auto* machine = ready_machine();
    return machine ? machine->execute_measure_task_vec(config, result) : ErrorCode::ERR_TCP_INIT_FATLT;
}

// The placeholder is written only on the failure path here; on success the machine alone decides
// what task_id holds.
ErrorCode QTarnisBackend::async_execute_measure_task_vec(const CalcConfig& config, std::string& task_id) {
    auto* machine = ready_machine();
    if (!machine) {
        task_id = kNotExecuted;
        return ErrorCode::ERR_TCP_INIT_FATLT;
    }
    return machine->async_execute_measure_task_vec(config, task_id);
}

ErrorCode QTarnisBackend::execute_expectation_task(const CalcConfig& config, const std::vector<std::uint32_t>& qubits,
                                                   std::vector<double>& result) {
    auto* machine = ready_machine();
    return machine ? machine->execute_expectation_task(config, qubits, result) : ErrorCode::ERR_TCP_INIT_FATLT;
}

// Answers with a text, not a code: "default" when no machine is ready; the vector is passed on to
// the machine unread.
std::string QTarnisBackend::async_execute_expectation_task(const CalcConfig& config,
                                                           const std::vector<std::uint32_t>& qubits,
                                                           std::vector<double>& unused) {
    auto* machine = ready_machine();
    return machine ? machine->async_execute_expectation_task(config, qubits, unused) : kNoExpectationTask;
}

// text holds the placeholder before the readiness check, so it still holds it on failure and
// whenever the machine leaves it untouched.
ErrorCode QTarnisBackend::execute_em_compute_task(const std::string& parameters, std::string& text,
                                                  std::vector<double>& result) {
    text = kNotExecuted;
    auto* machine = ready_machine();
    return machine ? machine->execute_em_compute_task(parameters, text, result) : ErrorCode::ERR_TCP_INIT_FATLT;
}

ErrorCode QTarnisBackend::async_execute_em_compute_task(const std::string& parameters, std::string& task_id) {
    // Same pattern: task_id is the placeholder until the machine writes a real id.
    task_id = kNotExecuted;
    auto* machine = ready_machine();
    return machine ? machine->async_execute_em_compute_task(parameters, task_id) : ErrorCode::ERR_TCP_INIT_FATLT;
}

ErrorCode QTarnisBackend::execute_noise_learning_task(const std::string& parameters, std::string& task_id) {
    // The noise-learning operation also answers with a task id, which starts as the placeholder.
    task_id = kNotExecuted;
    auto* machine = ready_machine();
    return machine ? machine->execute_noise_learning_task(parameters, task_id) : ErrorCode::ERR_TCP_INIT_FATLT;
}

ErrorCode QTarnisBackend::execute_run_simulator_task(const std::string& prog, std::map<std::string, double>& result,
                                                     const std::string& cluster_id, const std::uint32_t& shot) {
    // prog, cluster_id and the shot count reach the machine as given.
    auto* machine = ready_machine();
    return machine ? machine->execute_run_simulator_task(prog, result, cluster_id, shot)
                   : ErrorCode::ERR_TCP_INIT_FATLT;
}

ErrorCode QTarnisBackend::execute_run_simulator_task(const std::string& prog, const std::vector<std::uint32_t>& qubits,
                                                     std::map<std::string, double>& result,
                                                     const std::string& cluster_id) {
    auto* machine = ready_machine();
    return machine ? machine->execute_run_simulator_task(prog, qubits, result, cluster_id)
                   : ErrorCode::ERR_TCP_INIT_FATLT;
}

// Each body builder gives an empty string while the machine cannot be initialised.
std::string QTarnisBackend::build_chip_measure_tasks_json_msg(const CalcConfig& config) {
    auto* machine = ready_machine();
    return machine ? machine->build_chip_measure_tasks_json_msg(config) : std::string();
}

std::string QTarnisBackend::build_chip_measure_tasks_json_msg_without_prog(const CalcConfig& config) {
    auto* machine = ready_machine();
    return machine ? machine->build_chip_measure_tasks_json_msg_without_prog(config) : std::string();
}

std::string QTarnisBackend::build_chip_expectation_task_json_msg(const CalcConfig& config,
                                                                 const std::vector<std::uint32_t>& qubits) {
    auto* machine = ready_machine();
    return machine ? machine->build_chip_expectation_task_json_msg(config, qubits) : std::string();
}

std::string QTarnisBackend::build_chip_qst_task_json_msg(const CalcConfig& config) {
    auto* machine = ready_machine();
    return machine ? machine->build_chip_qst_task_json_msg(config) : std::string();
}

std::string QTarnisBackend::build_query_msg(const std::string& task_id) {
    // Needs no ready machine: it reads the current machine's token directly, or an empty token
    // when there is no machine, and builds the body with the free function of the same name.
    return QTarnisOS::build_query_msg(m_machine ? m_machine->m_token : std::string(), task_id);
}

// Login and queries need no usable URL to be attempted; a back end that was never initialised
// has no machine to ask.

ErrorCode QTarnisBackend::execute_login_tarnis(const std::string& username, const std::string& password) {
    // A token a successful login leaves lives in the current machine, so a later init discards it.
    return m_machine ? m_machine->execute_login_tarnis(username, password) : ErrorCode::ERR_TCP_INIT_FATLT;
}

ErrorCode QTarnisBackend::execute_login_tarnis_api(const std::string& api_key) {
    return m_machine ? m_machine->execute_login_tarnis_api(api_key) : ErrorCode::ERR_TCP_INIT_FATLT;
}

bool QTarnisBackend::execute_query_task_state(const std::string& task_id, TarnisTaskQueryResult& result) {
    // Short-circuits: without a machine the answer is false and result is not filled.
    return m_machine && m_machine->execute_query_task_state(task_id, result);
}

bool QTarnisBackend::execute_query_compile_prog(std::string task_id, std::string& prog, bool& without_compensate) {
    // task_id is taken by value and moved on to the machine.
    return m_machine && m_machine->execute_query_compile_prog(std::move(task_id), prog, without_compensate);
}

ErrorCode QTarnisBackend::parser_expectation_result_vec(JsonMsg::JsonParser& reply, std::vector<double>& result) {
    // The static parsers need no machine object; each hands its arguments to the free function in
    // ResultParsers.
    return QTarnisOS::parser_expectation_result_vec(reply, result);
}

ErrorCode QTarnisBackend::parser_probability_result_vec(JsonMsg::JsonParser& reply,
                                                        std::vector<std::map<std::string, double>>& result) {
    // The probability parser goes to the free function whose name carries a leading underscore.
    return _parser_probability_result_vec(reply, result);
}

bool QTarnisBackend::parse_task_result(const std::string& text, std::map<std::string, double>& result) {
    return QTarnisOS::parse_task_result(text, result);
}

bool QTarnisBackend::parse_task_result(const std::vector<std::string>& texts,
                                       std::vector<std::map<std::string, double>>& result) {
    return QTarnisOS::parse_task_result(texts, result);
}

bool QTarnisBackend::parse_task_result(const std::vector<std::string>& texts,
                                       std::vector<std::map<std::string, std::uint64_t>>& result) {
    return QTarnisOS::parse_task_result(texts, result);
}

bool QTarnisBackend::parse_qst_density(const std::string& text, std::vector<std::map<std::string, double>>& result) {
    return QTarnisOS::parse_qst_density(text, result);
}

// The fidelity is read from the text by the free parser; result is whatever that parser writes.
bool QTarnisBackend::parse_qst_fidelity(const std::string& text, double& result) {
    return QTarnisOS::parse_qst_fidelity(text, result);
}

}  // namespace QTarnisOS
