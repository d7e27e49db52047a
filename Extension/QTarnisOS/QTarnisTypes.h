#pragma once
// The records every layer of the service client shares: result codes, machine types, the
// settings of one task and the answer to one task-state query.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace QTarnisOS {

// Result of every submitting, fetching and login operation. 0 is success; a non-zero "errCode"
// from the service is handed on unchanged. The client itself produces only 3, 33, 36 and 38.
enum class ErrorCode : std::uint32_t {
    NO_ERROR_FOUND = 0,
    DATABASE_ERROR = 1,
    ULMORAIR_ERROR = 2,
    JSON_FIELD_ERROR = 3,
    BACKEND_CALC_ERROR = 4,
    ERR_TASK_BUF_OVERFLOW = 5,
    EXCEED_MAX_QUBIT = 6,
    ERR_UNSUPPORT_BACKEND_TYPE = 7,
    EXCEED_MAX_CLOCK = 8,
    ERR_UNKNOW_TASK_TYPE = 9,
    ERR_QVM_INIT_FAILED = 10,
    ERR_QCOMPILER_FAILED = 11,
    ERR_PRE_ESTIMATE = 12,
    ERR_MATE_GATE_CONFIG = 13,
    ERR_FIDELITY_MATRIX = 14,
    ERR_QST_PROG = 15,
    ERR_EMPTY_PROG = 16,
    ERR_QUBIT_SIZE = 17,
    ERR_QUBIT_TOPO = 18,
    ERR_QUANTUM_CHIP_PROG = 19,
    ERR_REPEAT_MEASURE = 20,
    ERR_OPERATOR_DB = 21,
    ERR_TASK_STATUS_BUF_OVERFLOW = 22,
    ERR_BACKEND_CHIP_TASK_SOCKET_WRONG = 23,
    CLUSTER_SIMULATE_CALC_ERR = 24,
    ERR_SCHEDULE_CHIP_TOPOLOGY_SUPPORTED = 25,
    ERR_TASK_CONFIG = 26,
    ERR_NOT_FOUND_APP_ID = 27,
    ERR_NOT_FOUND_TASK_ID = 28,
    ERR_PARSER_SUB_TASK_RESULT = 29,
    ERR_SYS_CALL_TIME_OUT = 30,
    ERR_TASK_TERMINATED = 31,
    ERR_INVALID_URL = 32,
    ERR_PARAMETER = 33,
    ERR_QPROG_LENGTH = 34,
    ERR_CHIP_OFFLINE = 35,
    UNDEFINED_ERROR = 36,
    ERR_SUB_GRAPH_OUT_OF_RANGE = 37,
    ERR_TCP_INIT_FATLT = 38,
    ERR_TCP_SERVER_HALT = 39,
    CLUSTER_BASE = 1000,
};

// Every named code with its name, in value order (the Python module exports exactly these).
const std::vector<std::pair<const char*, ErrorCode>>& error_code_names();

// Machine type, sent as "QMachineType" in task bodies.
enum class QMType : std::int32_t {
    CLUSTER_SIMULATOR = 0,
    REAL_CHIP = 5,
};

// A task state the service reports, in both forms the client reads it in: the result getters
// compare the state as a whole text, byte for byte; the polling of a synchronous run reads the
// number the text starts with.
struct TaskStateValue {
    long number;
    const char* text;
};

namespace TaskState {
inline constexpr TaskStateValue RECEIVED{1, "1"};
inline constexpr TaskStateValue CALCULATING{2, "2"};
inline constexpr TaskStateValue FINISHED{3, "3"};
inline constexpr TaskStateValue FAILED{4, "4"};
inline constexpr TaskStateValue IN_QUEUE{5, "5"};
inline constexpr TaskStateValue CHIP_OFFLINE{35, "35"};
}  // namespace TaskState

// The task types sent as "TaskType".
namespace TaskType {
inline constexpr std::int32_t MEASURE = 0;
inline constexpr std::int32_t QST = 2;
inline constexpr std::int32_t QST_DENSITY = 4;  // also serves the fidelity
inline constexpr std::int32_t EXPECTATION = 5;
}  // namespace TaskType

// True for the state texts of a task that ended without a result ("4", "35"), compared as
// whole texts: such a task is a failure whatever "errCode" says.
bool is_failed_task_state(const std::string& state);

// True for the state texts after which a task changes no more ("3", "4", "35"), compared as whole
// texts: " 3" or "03" is not final.
bool is_final_task_state(const std::string& state);

// True for the state numbers of a task that is still under way (received, calculating, queued).
bool is_running_task_state(long state);

// Reads the number a state text starts with, as the service's own tools read it: leading blanks,
// an optional sign, then digits up to the first other character (" 2" and "2x" are 2). False,
// with number 0, when no digit follows: such a state cannot be read.
bool read_task_state_number(const std::string& state, long& number);

}  // namespace QTarnisOS

// The settings of one task, filled by the service object and read by the body builders. The JSON
// key each field is written under is given in brackets.
struct CalcConfig {
    std::string chip_id;                                    // ["ChipID"]
    std::uint32_t shot = 1000;                              // ["shot"]
    std::int32_t task_type = QTarnisOS::TaskType::MEASURE;  // ["TaskType"]
    std::uint32_t pulse_period = 0;                         // ["PulsePeriod"], written only when not 0
    std::uint32_t point_label = 0;                          // ["PointLabel"]
    std::uint32_t priority = 0;                             // ["Priority"]
    bool amend_flag = true;                                 // ["amendFlag"]
    bool mapping_flag = true;                               // ["mappingFlag"]
    bool circuit_optimization = true;                       // ["circuitOptimization"]
    bool is_prob_count = false;                             // ["IsProbCount"]: shot counts instead of probabilities
    std::string hamiltonian;                                // ["hamiltonian"] of an expectation task
    std::string ir_text;                         // the single program of an expectation task, after ir_texts in "QProg"
    std::vector<std::string> ir_texts;           // ["QProg"]
    std::vector<std::uint32_t> specified_block;  // ["specified_block"]
    std::string task_describe;                   // ["taskDescribe"], written only when not empty
};

namespace QTarnisOS {

// The answer to one task-state query; a failed query leaves it as it was.
struct TarnisTaskQueryResult {
    std::string task_id;         // "taskId"
    std::uint64_t err_code = 0;  // "errCode" as every reply is read; a negative int sign-extended (-1 wraps)
    std::string err_info;        // "errInfo"
    std::string task_state;      // "taskState": "1" received, "2" calculating, "3" finished, "4" failed, "5" queued
    std::string task_result;     // "taskResult" when it is a string
    std::string qst_result;      // "qSTResult" when it is a string
    std::string qst_fidelity;    // "qSTFidelity" when it is a string
    std::vector<std::string> task_result_list;  // "taskResult" when it is an array
    std::string reply_text;                     // the whole reply as received
};

}  // namespace QTarnisOS
