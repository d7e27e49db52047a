// One operation per kind of task: build the body, pick the path, the executor and the parser.

#include "QTarnisOS/QTarnisMachineImp.h"

#include <exception>

#include "QTarnisOS/QTarnisMachineLog.h"
#include "QTarnisOS/ResultParsers.h"
#include "QTarnisOS/ServicePaths.h"

namespace QTarnisOS {

// Each of the three execute_measure_task_vec overloads builds the same body from config and posts
// it to m_url + kRunPath. Only the parser and the result type differ, so the type of result the
// caller passes picks the parser. This one hands back the reply as text through
// _parser_task_result_json.
ErrorCode QTarnisMachineImp::execute_measure_task_vec(const CalcConfig& config, std::string& result) {
    MACHINE_LOG_INFO << "execute_measure_task start...";
    const std::string body = build_chip_measure_tasks_json_msg(config);
    return synchronous_execute_vec<std::string>(m_url + kRunPath, body, _parser_task_result_json, result);
}

// Fills one probability map per program through _parser_probability_result_vec. The template
// argument names the type that synchronous_execute_vec parses into result.
ErrorCode QTarnisMachineImp::execute_measure_task_vec(const CalcConfig& config,
                                                      std::vector<std::map<std::string, double>>& result) {
    MACHINE_LOG_INFO << "execute_measure_task_vec start...";
    const std::string body = build_chip_measure_tasks_json_msg(config);
    return synchronous_execute_vec<std::vector<ProbabilityMap>>(m_url + kRunPath, body, _parser_probability_result_vec,
                                                                result);
}

// Shot counts per program, parsed by _parser_prob_count_result_vec into unsigned 64-bit counts.
ErrorCode QTarnisMachineImp::execute_measure_task_vec(const CalcConfig& config,
                                                      std::vector<std::map<std::string, std::uint64_t>>& result) {
    MACHINE_LOG_INFO << "execute_measure_task_prob_count start...";
    const std::string body = build_chip_measure_tasks_json_msg(config);
    return synchronous_execute_vec<std::vector<CountMap>>(m_url + kRunPath, body, _parser_prob_count_result_vec,
                                                          result);
}

ErrorCode QTarnisMachineImp::async_execute_measure_task_vec(const CalcConfig& config, std::string& task_id) {
    MACHINE_LOG_INFO << "async_execute_measure_task_vec start...";
    const std::string body = build_chip_measure_tasks_json_msg(config);
    // The body goes to the log through loggable_body before it is posted. asynchronous_execute_vec
    // writes the task id, and its code is returned unchanged.
    MACHINE_LOG_INFO << "msg: " << loggable_body(body);
    return asynchronous_execute_vec(m_url + kRunPath, body, task_id);
}

ErrorCode QTarnisMachineImp::execute_expectation_task(const CalcConfig& config,
                                                      const std::vector<std::uint32_t>& qubits,
                                                      std::vector<double>& result) {
    MACHINE_LOG_INFO << "execute_expectation_task start...";
    // Unlike the measurement tasks, the body also carries qubits. The call uses
    // synchronous_execute rather than the _vec form, with parser_expectation_result_vec filling
    // the list of doubles.
    const std::string body = build_chip_expectation_task_json_msg(config, qubits);
    return synchronous_execute<std::vector<double>>(m_url + kRunPath, body, parser_expectation_result_vec, result);
}

std::string QTarnisMachineImp::async_execute_expectation_task(const CalcConfig& config,
                                                              const std::vector<std::uint32_t>& qubits,
                                                              std::vector<double>& /*unused*/) {
    MACHINE_LOG_INFO << "async_execute_expectation_task start...";
    const std::string body = build_chip_expectation_task_json_msg(config, qubits);
    // An empty id tells the caller that no task was submitted.
    std::string task_id;
    // The code that asynchronous_execute returns is not kept, so task_id, which starts empty, is
    // the only outcome the caller sees. The third parameter is never read.
    asynchronous_execute(m_url + kRunPath, body, task_id);
    return task_id;
}

ErrorCode QTarnisMachineImp::execute_em_compute_task(const std::string& parameters, std::string& /*unused*/,
                                                     std::vector<double>& result) {
    MACHINE_LOG_INFO << "execute_em_compute_task start...";
    // The try covers both building the body and the request, so a standard exception from either
    // is logged and reported as ERR_PARAMETER rather than thrown. The second parameter is never
    // read.
    try {
        const std::string body = build_chip_em_compute_task_json_msg(parameters);
        // Replies on this path are read with the same parser as expectation values, as a list of
        // doubles.
        return synchronous_execute<std::vector<double>>(m_url + kEmComputePath, body, parser_expectation_result_vec,
                                                        result);
    } catch (const std::exception& e) {
        MACHINE_LOG_ERROR << e.what();
        return ErrorCode::ERR_PARAMETER;
    }
}

ErrorCode QTarnisMachineImp::async_execute_em_compute_task(const std::string& parameters, std::string& task_id) {
    MACHINE_LOG_INFO << "async_execute_em_compute_task start...";
    // There is no try here, so an exception from building the body reaches the caller, unlike in
    // execute_em_compute_task.
    const std::string body = build_chip_em_compute_task_json_msg(parameters);
    MACHINE_LOG_INFO << "msg: " << loggable_body(body);
    return asynchronous_execute_vec(m_url + kEmComputePath, body, task_id);
}

ErrorCode QTarnisMachineImp::execute_noise_learning_task(const std::string& parameters, std::string& task_id) {
    MACHINE_LOG_INFO << "execute_noise_learning_task start...";
    try {
        const std::string body = build_chip_noise_learning_task_json_msg(parameters);
        // synchronous_noise_learning writes the task id. A standard exception from building the
        // body or from the request becomes ERR_PARAMETER after its text is logged.
        return synchronous_noise_learning(m_url + kNoiseLearningPath, body, task_id);
    } catch (const std::exception& e) {
        MACHINE_LOG_ERROR << e.what();
        return ErrorCode::ERR_PARAMETER;
    }
}

ErrorCode QTarnisMachineImp::execute_run_simulator_task(const std::string& prog, std::map<std::string, double>& result,
                                                        const std::string& cluster_id, const std::uint32_t& shot) {
    MACHINE_LOG_INFO << "execute_run_simulator_task start...";
    // The shot count goes into the body along with the program and the cluster id, and the reply
    // is parsed into one probability map.
    const std::string body = build_run_simulator_task_json_msg(prog, cluster_id, shot);
    return synchronous_execute<ProbabilityMap>(m_url + kSimulatorPath, body, _parser_probability_result, result);
}

ErrorCode QTarnisMachineImp::execute_run_simulator_task(const std::string& prog,
                                                        const std::vector<std::uint32_t>& qubits,
                                                        std::map<std::string, double>& result,
                                                        const std::string& cluster_id) {
    MACHINE_LOG_INFO << "execute_run_simulator_task start...";
    // This form sends the qubits to measure instead of a shot count. Its path and parser are the
    // same as in the shot form.
    const std::string body = build_run_simulator_task_json_msg(prog, qubits, cluster_id);
    return synchronous_execute<ProbabilityMap>(m_url + kSimulatorPath, body, _parser_probability_result, result);
}

}  // namespace QTarnisOS
