/*
 * Lists the error codes with their names and sorts task-state texts and numbers into failed, final
 * and running. The failed and final checks compare a state text whole against the TaskState texts.
 * The running check instead takes a number, the one read_task_state_number gets from the start of
 * a state text. The only state kept is the name table, built once on the first call and shared by
 * every caller after that.
 */
#include "QTarnisOS/QTarnisTypes.h"

#include <cerrno>
#include <cstdlib>

namespace QTarnisOS {

const std::vector<std::pair<const char*, ErrorCode>>& error_code_names() {
    // A function-local static: it is built on the first call, and C++ makes that build happen only
    // once even if several threads call at the same time. Each later call returns the same vector
    // by reference.
    static const std::vector<std::pair<const char*, ErrorCode>> names = {
        {"NO_ERROR_FOUND", ErrorCode::NO_ERROR_FOUND},
        {"DATABASE_ERROR", ErrorCode::DATABASE_ERROR},
        {"ULMORAIR_ERROR", ErrorCode::ULMORAIR_ERROR},
        {"JSON_FIELD_ERROR", ErrorCode::JSON_FIELD_ERROR},
        {"BACKEND_CALC_ERROR", ErrorCode::BACKEND_CALC_ERROR},
        {"ERR_TASK_BUF_OVERFLOW", ErrorCode::ERR_TASK_BUF_OVERFLOW},
        {"EXCEED_MAX_QUBIT", ErrorCode::EXCEED_MAX_QUBIT},
        {"ERR_UNSUPPORT_BACKEND_TYPE", ErrorCode::ERR_UNSUPPORT_BACKEND_TYPE},
        {"EXCEED_MAX_CLOCK", ErrorCode::EXCEED_MAX_CLOCK},
        {"ERR_UNKNOW_TASK_TYPE", ErrorCode::ERR_UNKNOW_TASK_TYPE},
        {"ERR_QVM_INIT_FAILED", ErrorCode::ERR_QVM_INIT_FAILED},
        {"ERR_QCOMPILER_FAILED", ErrorCode::ERR_QCOMPILER_FAILED},
        {"ERR_PRE_ESTIMATE", ErrorCode::ERR_PRE_ESTIMATE},
        {"ERR_MATE_GATE_CONFIG", ErrorCode::ERR_MATE_GATE_CONFIG},
        {"ERR_FIDELITY_MATRIX", ErrorCode::ERR_FIDELITY_MATRIX},
        {"ERR_QST_PROG", ErrorCode::ERR_QST_PROG},
        {"ERR_EMPTY_PROG", ErrorCode::ERR_EMPTY_PROG},
        {"ERR_QUBIT_SIZE", ErrorCode::ERR_QUBIT_SIZE},
        {"ERR_QUBIT_TOPO", ErrorCode::ERR_QUBIT_TOPO},
        {"ERR_QUANTUM_CHIP_PROG", ErrorCode::ERR_QUANTUM_CHIP_PROG},
        {"ERR_REPEAT_MEASURE", ErrorCode::ERR_REPEAT_MEASURE},
        {"ERR_OPERATOR_DB", ErrorCode::ERR_OPERATOR_DB},
        {"ERR_TASK_STATUS_BUF_OVERFLOW", ErrorCode::ERR_TASK_STATUS_BUF_OVERFLOW},
        {"ERR_BACKEND_CHIP_TASK_SOCKET_WRONG", ErrorCode::ERR_BACKEND_CHIP_TASK_SOCKET_WRONG},
        {"CLUSTER_SIMULATE_CALC_ERR", ErrorCode::CLUSTER_SIMULATE_CALC_ERR},
        {"ERR_SCHEDULE_CHIP_TOPOLOGY_SUPPORTED", ErrorCode::ERR_SCHEDULE_CHIP_TOPOLOGY_SUPPORTED},
        {"ERR_TASK_CONFIG", ErrorCode::ERR_TASK_CONFIG},
        {"ERR_NOT_FOUND_APP_ID", ErrorCode::ERR_NOT_FOUND_APP_ID},
        {"ERR_NOT_FOUND_TASK_ID", ErrorCode::ERR_NOT_FOUND_TASK_ID},
        {"ERR_PARSER_SUB_TASK_RESULT", ErrorCode::ERR_PARSER_SUB_TASK_RESULT},
        {"ERR_SYS_CALL_TIME_OUT", ErrorCode::ERR_SYS_CALL_TIME_OUT},
        {"ERR_TASK_TERMINATED", ErrorCode::ERR_TASK_TERMINATED},
        {"ERR_INVALID_URL", ErrorCode::ERR_INVALID_URL},
        {"ERR_PARAMETER", ErrorCode::ERR_PARAMETER},
        {"ERR_QPROG_LENGTH", ErrorCode::ERR_QPROG_LENGTH},
        {"ERR_CHIP_OFFLINE", ErrorCode::ERR_CHIP_OFFLINE},
        {"UNDEFINED_ERROR", ErrorCode::UNDEFINED_ERROR},
        {"ERR_SUB_GRAPH_OUT_OF_RANGE", ErrorCode::ERR_SUB_GRAPH_OUT_OF_RANGE},
        {"ERR_TCP_INIT_FATLT", ErrorCode::ERR_TCP_INIT_FATLT},
        {"ERR_TCP_SERVER_HALT", ErrorCode::ERR_TCP_SERVER_HALT},
        {"CLUSTER_BASE", ErrorCode::CLUSTER_BASE},
    };
    return names;
}

bool is_failed_task_state(const std::string& state) {
    // The texts must match exactly: "4" and "35" match, while "04" and "4 " do not.
    return state == TaskState::FAILED.text || state == TaskState::CHIP_OFFLINE.text;
}

bool is_final_task_state(const std::string& state) {
    // Only the finished text "3" or a failed text counts as final.
    return state == TaskState::FINISHED.text || is_failed_task_state(state);
}

// FINISHED (3), FAILED (4) and CHIP_OFFLINE (35) are not running. Neither is 0, which
// read_task_state_number gives for a text it cannot read.
bool is_running_task_state(long state) {
    return state == TaskState::RECEIVED.number || state == TaskState::CALCULATING.number ||
           state == TaskState::IN_QUEUE.number;
}

bool read_task_state_number(const std::string& state, long& number) {
    number = 0;
    const char* text = state.c_str();
    char* end = nullptr;
    // strtol sets errno only when the number overflows. Without this reset, an ERANGE left over
    // from an earlier call would turn a good value into 0.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // If end did not move, no digits were read: "", " " and "x" give false with number 0. " 2" and
    // "2x" give 2, and "-3" gives -3.
    if (end == text) return false;
    // A number beyond the range of long names no state the service has; it reads as 0, which is
    // no running state either.
    number = errno == ERANGE ? 0 : value;
    return true;
}

}  // namespace QTarnisOS
