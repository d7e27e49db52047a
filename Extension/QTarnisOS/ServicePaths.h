#pragma once
// The paths of the service's requests, below the service address. The machine object's sources
// share them; the task-state query serves the query operations and the polling of the engine.

namespace QTarnisOS {

inline constexpr const char* kLoginPath = "/management/login";
inline constexpr const char* kApiLoginPath = "/management/tarnisosmachinelogin";
inline constexpr const char* kQueryPath = "/task/realQuantum/query";
inline constexpr const char* kTaskInfoPath = "/management/query/taskinfo";
inline constexpr const char* kRunPath = "/task/realQuantum/run";
inline constexpr const char* kEmComputePath = "/task/realQuantum/em_compute";
inline constexpr const char* kNoiseLearningPath = "/task/realQuantum/noise_learning";
inline constexpr const char* kSimulatorPath = "/task/run";

}  // namespace QTarnisOS
