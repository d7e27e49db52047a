#pragma once
// The JSON bodies of every task request and of the task-state query body, as compact texts.
// Member order is part of the protocol: the service reads the members in the order written here.
//
// Each builder takes the login token explicitly (empty before a successful login). The members
// of the same names on the machine object and the back end forward to these, passing their
// stored token:
//
//   QTarnisMachineImp::build_meta_json                                 -> build_meta_json
//   QTarnisMachineImp::build_chip_measure_tasks_json_msg               -> build_chip_measure_tasks_json_msg
//   QTarnisMachineImp::build_chip_measure_tasks_json_msg_without_prog  ->
//   build_chip_measure_tasks_json_msg_without_prog QTarnisMachineImp::build_chip_expectation_task_json_msg ->
//   build_chip_expectation_task_json_msg QTarnisMachineImp::build_chip_qst_task_json_msg                    ->
//   build_chip_qst_task_json_msg QTarnisMachineImp::build_chip_em_compute_task_json_msg             ->
//   build_chip_em_compute_task_json_msg (no token) QTarnisMachineImp::build_chip_noise_learning_task_json_msg ->
//   build_chip_noise_learning_task_json_msg (no token) QTarnisMachineImp::build_run_simulator_task_json_msg (both
//   forms)  -> build_run_simulator_task_json_msg QTarnisBackend::build_query_msg                                    ->
//   build_query_msg
//
// The builders post nothing; posting appends its own "TarnisOSMachineFlag" member.

#include "QTarnisOS/QTarnisTypes.h"
#include "QTarnisOS/RapidJson.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QTarnisOS {

// Appends the members every chip task body starts with to `body` (an object):
// "TarnisOSMachineFlag", "taskDescribe" (when set), "QProg" (when there is a program),
// "QMachineType" (as text), "TaskType", "token" (when set; otherwise logs "token is empty")
// and "ChipID". The program texts go through `prog_array`, which the caller passes as an empty
// array and which is empty again afterwards.
void build_meta_json(const std::string& token, rapidjson::Value& prog_array, rapidjson::Value& body,
                     rapidjson::Document::AllocatorType& allocator, const CalcConfig& config, QMType type);

// Measurement task: the common members, "Configuration", "Priority", "callbackAddr" and a final
// "token" (written also when empty, so a logged-in body carries "token" twice).
std::string build_chip_measure_tasks_json_msg(const std::string& token, const CalcConfig& config);

// Measurement task without programs, for callers that add the programs themselves: no flag, no
// "QProg", "Priority" inside "Configuration", no final "token".
std::string build_chip_measure_tasks_json_msg_without_prog(const std::string& token, const CalcConfig& config);

// Expectation task on the given qubits with config.hamiltonian.
std::string build_chip_expectation_task_json_msg(const std::string& token, const CalcConfig& config,
                                                 const std::vector<std::uint32_t>& qubits);

// State-tomography task (for the Python build method; tomography runs post the measurement body).
std::string build_chip_qst_task_json_msg(const std::string& token, const CalcConfig& config);

// Error-mitigation and noise-learning tasks from the user's JSON parameter text. Parameters that
// lack the required members (or are not JSON) log ERROR "Parameter error!" and throw
// std::runtime_error("Parameter error!"). Every member the body copies goes out as the caller
// wrote it (texts in full, doubles to the last bit); a member of the wrong kind or out of range
// (a count of 2000.0, "500" or -3, a depth beyond 32 bits, an expectation that is not a text)
// refuses the whole text the same way, with "Parameter error! " followed by the member and why.
// An optional member written as null is left out, as when absent.
std::string build_chip_em_compute_task_json_msg(const std::string& parameters);
std::string build_chip_noise_learning_task_json_msg(const std::string& parameters);

// Cluster-simulator task: one program text, measured `shot` times ...
std::string build_run_simulator_task_json_msg(const std::string& token, const std::string& prog,
                                              const std::string& cluster_id, const std::uint32_t& shot);
// ... or giving the probabilities of the listed qubits.
std::string build_run_simulator_task_json_msg(const std::string& token, const std::string& prog,
                                              const std::vector<std::uint32_t>& qubits, const std::string& cluster_id);

// Task-state query body {"token":...,"taskId":...}, both texts, token first (empty when none).
std::string build_query_msg(const std::string& token, const std::string& task_id);

}  // namespace QTarnisOS
