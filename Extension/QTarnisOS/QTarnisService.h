#pragma once
// QTarnisService: the object a Python program holds as QTarnisServiceBase. It logs in, turns
// programs into UlmoraIR text and task options into a CalcConfig, hands them to its back end and
// gives back results, task ids, task states, request bodies and result files.
//
// The sources are split by theme: QTarnisService.cpp (construction, configuration, login),
// QTarnisServiceSubmit.cpp (task submission and request bodies) and QTarnisServiceResults.cpp
// (result getters, task queries, parse helpers, result files).
//
// Failure convention: the submitting operations log a standard exception and return an empty
// result (an empty text, map or list, or 0.0); the queries, the parse helpers, build_init_msg,
// build_query_msg and run_simulator let exceptions through. Options that cannot be sent (a
// negative shot, point label or priority, a qubit index beyond 32 bits, a configuration text with
// a numeric key that is not an unsigned integer) are refused up front with std::invalid_argument,
// never sent and never swallowed. WaitInterrupted (the stop check) passes through every handler.
//
// The password, the API key and the login token never appear in a log line, in printed text or
// in an exception text.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QProg.h"
#include "QTarnisOS/QTarnisBackend.h"
#include "QTarnisOS/QTarnisTypes.h"

namespace Zelqor3 {

using ProbMap = std::map<std::string, double>;
using CountMap = std::map<std::string, std::uint64_t>;

// The values the Python methods return as lists. Each field maps, in declaration order, to one
// entry of the list, so a binding converts them member by member.

// [value, ErrorCode, str]: a result getter's value, its code and its error text. The code starts
// as UNDEFINED_ERROR so that a code nobody wrote can never read as success; the getters write it
// on every path.
template <typename T>
struct ResultTriple {
    T value{};
    QTarnisOS::ErrorCode error_code = QTarnisOS::ErrorCode::UNDEFINED_ERROR;
    std::string error_text;
};

// [str task state, list[str] result texts, int error code, str error text] of query_result and
// query_task_state_vec. error_code is the record's unsigned 64-bit code (a service code of -1
// arrives as 2^64 - 1).
struct TaskQueryList {
    std::string task_state;
    std::vector<std::string> task_results;
    std::uint64_t error_code = 0;
    std::string error_text;
};

// [str, str, str] of query_compile_prog: two empty texts, then the program text.
struct CompileProgList {
    std::string first;
    std::string second;
    std::string prog;
};

// [bool, str] of tcp_recv: the receive's result and the received text.
struct TcpRecvList {
    bool ok = false;
    std::string text;
};

class QTarnisService {
public:
    // Read once at load; output_version returns a copy.
    static const std::string version_string;

    // Both forms store log_cout into the process-wide log switch, let the first word of the
    // system information file replace url, initialise a new back end and log in. Neither a failed
    // initialisation nor a refused login makes construction fail; later operations report their
    // own errors.
    QTarnisService(std::string url, bool log_cout, const std::string& username, const std::string& password);
    QTarnisService(std::string url, bool log_cout, const std::string& api_key);
    ~QTarnisService();
    QTarnisService(const QTarnisService&) = delete;
    QTarnisService& operator=(const QTarnisService&) = delete;

    // Sets the log switch and replaces the back end with a new one that has not logged in. A word
    // read from the system information file is left in url.
    void init_config(std::string& url, bool log_cout);

    bool login_tarnis(const std::string& username, const std::string& password);
    bool login_tarnis_with_api_key(const std::string& api_key);

    std::string output_version() const;

    // The system information file whose first word replaces the URL: "/etc/statetab.d/sysinfo",
    // or the path in the environment variable TARNIS_SYSINFO_PATH when that is set, or the path
    // given here (an empty path goes back to the others). It is only ever read.
    static void set_sysinfo_path(const std::string& path);
    static std::string sysinfo_path();

    // Synchronous measurement: probabilities per program.
    std::vector<ProbMap> run(const std::vector<std::string>& ir_texts, int shot = 1000,
                             const std::string& chip_id = "any_quantum_chip", bool is_amend = true,
                             bool is_mapping = true, bool is_optimization = true,
                             const std::vector<std::uint32_t>& specified_block = {}, const std::string& describe = "",
                             int point_lable = 0);
    std::vector<ProbMap> run(const std::vector<QProg>& progs, int shot = 1000,
                             const std::string& chip_id = "any_quantum_chip", bool is_amend = true,
                             bool is_mapping = true, bool is_optimization = true,
                             const std::vector<std::uint32_t>& specified_block = {}, const std::string& describe = "",
                             int point_lable = 0);
    ProbMap run(const std::string& ir_text, int shot = 1000, const std::string& chip_id = "any_quantum_chip",
                bool is_amend = true, bool is_mapping = true, bool is_optimization = true,
                const std::vector<std::uint32_t>& specified_block = {}, const std::string& describe = "",
                int point_lable = 0);
    ProbMap run(const QProg& prog, int shot = 1000, const std::string& chip_id = "any_quantum_chip",
                bool is_amend = true, bool is_mapping = true, bool is_optimization = true,
                const std::vector<std::uint32_t>& specified_block = {}, const std::string& describe = "",
                int point_lable = 0);
    // Configuration form: the task's reply text, or "Config field need ChipID!".
    std::string run(const std::vector<QProg>& progs, const std::string& config_str);

    // Synchronous measurement: shot counts per program (amend off).
    std::vector<CountMap> real_chip_measure_prob_count(const std::vector<std::string>& ir_texts, int shot = 1000,
                                                       const std::string& chip_id = "any_quantum_chip",
                                                       bool is_mapping = true, bool is_optimization = true,
                                                       const std::vector<std::uint32_t>& specified_block = {},
                                                       const std::string& describe = "", int point_lable = 0);
    std::vector<CountMap> real_chip_measure_prob_count(const std::vector<QProg>& progs, int shot = 1000,
                                                       const std::string& chip_id = "any_quantum_chip",
                                                       bool is_mapping = true, bool is_optimization = true,
                                                       const std::vector<std::uint32_t>& specified_block = {},
                                                       const std::string& describe = "", int point_lable = 0);
    CountMap real_chip_measure_prob_count(const std::string& ir_text, int shot = 1000,
                                          const std::string& chip_id = "any_quantum_chip", bool is_mapping = true,
                                          bool is_optimization = true,
                                          const std::vector<std::uint32_t>& specified_block = {},
                                          const std::string& describe = "", int point_lable = 0);
    CountMap real_chip_measure_prob_count(const QProg& prog, int shot = 1000,
                                          const std::string& chip_id = "any_quantum_chip", bool is_mapping = true,
                                          bool is_optimization = true,
                                          const std::vector<std::uint32_t>& specified_block = {},
                                          const std::string& describe = "", int point_lable = 0);

    double real_chip_expectation(const QProg& prog, const std::string& hamiltonian,
                                 const std::vector<std::uint32_t>& qubits = {}, int shot = 1000,
                                 const std::string& chip_id = "any_quantum_chip", bool is_amend = true,
                                 bool is_mapping = true, bool is_optimization = true,
                                 const std::vector<std::uint32_t>& specified_block = {},
                                 const std::string& describe = "");

    std::vector<double> em_compute(const std::string& parameter_json);

    // Asynchronous submission: the task id, or the back end's placeholder when it could not post.
    std::string async_run(const std::vector<std::string>& ir_texts, int shot = 1000,
                          const std::string& chip_id = "any_quantum_chip", bool is_amend = true, bool is_mapping = true,
                          bool is_optimization = true, const std::vector<std::uint32_t>& specified_block = {},
                          bool is_prob_counts = true, const std::string& describe = "", int point_lable = 0);
    std::string async_run(const std::vector<QProg>& progs, int shot = 1000,
                          const std::string& chip_id = "any_quantum_chip", bool is_amend = true, bool is_mapping = true,
                          bool is_optimization = true, const std::vector<std::uint32_t>& specified_block = {},
                          bool is_prob_counts = true, const std::string& describe = "", int point_lable = 0);
    std::string async_run(const std::string& ir_text, int shot = 1000, const std::string& chip_id = "any_quantum_chip",
                          bool is_amend = true, bool is_mapping = true, bool is_optimization = true,
                          const std::vector<std::uint32_t>& specified_block = {}, bool is_prob_counts = true,
                          const std::string& describe = "", int point_lable = 0);
    std::string async_run(const QProg& prog, int shot = 1000, const std::string& chip_id = "any_quantum_chip",
                          bool is_amend = true, bool is_mapping = true, bool is_optimization = true,
                          const std::vector<std::uint32_t>& specified_block = {}, bool is_prob_counts = true,
                          const std::string& describe = "", int point_lable = 0);
    std::string async_run(const std::vector<QProg>& progs, const std::string& config_str);

    // Tomography, asynchronous only.
    std::string async_real_chip_QST(const QProg& prog, int shot = 1000, const std::string& chip_id = "any_quantum_chip",
                                    bool is_amend = true, bool is_mapping = true, bool is_optimization = true,
                                    const std::vector<std::uint32_t>& specified_block = {},
                                    const std::string& describe = "", int point_lable = 0);
    std::string async_real_chip_QST_density(const QProg& prog, int shot = 1000,
                                            const std::string& chip_id = "any_quantum_chip", bool is_amend = true,
                                            bool is_mapping = true, bool is_optimization = true,
                                            const std::vector<std::uint32_t>& specified_block = {},
                                            const std::string& describe = "", int point_lable = 0);
    std::string async_real_chip_QST_fidelity(const QProg& prog, int shot = 1000,
                                             const std::string& chip_id = "any_quantum_chip", bool is_amend = true,
                                             bool is_mapping = true, bool is_optimization = true,
                                             const std::vector<std::uint32_t>& specified_block = {},
                                             const std::string& describe = "", int point_lable = 0);

    std::string async_real_chip_expectation(const QProg& prog, const std::string& hamiltonian,
                                            const std::vector<std::uint32_t>& qubits = {}, int shot = 1000,
                                            const std::string& chip_id = "any_quantum_chip", bool is_amend = true,
                                            bool is_mapping = true, bool is_optimization = true,
                                            const std::vector<std::uint32_t>& specified_block = {},
                                            const std::string& describe = "");
    std::string async_em_compute(const std::string& parameter_json);
    std::string noise_learning(const std::string& parameter_json);

    // The cluster simulator. Unlike the chip operations, a failed task throws std::runtime_error
    // (after one line on standard error).
    ProbMap run_simulator(const QProg& prog, int shot);
    // Measures only the given qubits; an index outside 0 .. 2^32 - 1 is refused.
    ProbMap run_simulator(const QProg& prog, const std::vector<std::int64_t>& qubit_vec);

    // Request bodies, returned for callers that post them themselves.
    std::string build_init_msg(const std::string& api_key);
    std::string build_measure_task_msg(const std::vector<QProg>& progs, int shot, const std::string& chip_id,
                                       bool is_amend, bool is_mapping, bool is_optimization,
                                       const std::vector<std::uint32_t>& specified_block,
                                       const std::string& task_describe, int point_lable, int priority);
    std::string build_measure_task_proto_msg(int shot, const std::string& chip_id, bool is_amend, bool is_mapping,
                                             bool is_optimization, const std::vector<std::uint32_t>& specified_block,
                                             const std::string& task_describe, int point_lable, int priority);
    std::string build_expectation_task_msg(const QProg& prog, const std::string& hamiltonian,
                                           const std::vector<std::uint32_t>& qubits = {}, int shot = 1000,
                                           const std::string& chip_id = "any_quantum_chip", bool is_amend = true,
                                           bool is_mapping = true, bool is_optimization = true,
                                           const std::vector<std::uint32_t>& specified_block = {},
                                           const std::string& task_describe = "");
    std::string build_qst_task_msg(const QProg& prog, int shot = 1000, const std::string& chip_id = "any_quantum_chip",
                                   bool is_amend = true, bool is_mapping = true, bool is_optimization = true,
                                   const std::vector<std::uint32_t>& specified_block = {},
                                   const std::string& task_describe = "");
    std::string build_query_msg(const std::string& task_id);

    // Waiting result getters. Each queries the task every service_timings().getter_poll_interval,
    // printing a "state:" block each time, until the state is "3", "4" or "35", then fills the
    // value. True with NO_ERROR_FOUND and an empty text only when a result was read; otherwise
    // false with the service's code and text, or with the client's own code when the task cannot
    // be asked about (empty task id: ERR_PARAMETER; no login token, or the state query failing
    // again and again: UNDEFINED_ERROR), its state cannot be read again and again
    // (JSON_FIELD_ERROR, the text saying what is wrong with it), the result cannot be read or is
    // empty (JSON_FIELD_ERROR) or an exception ended the wait (UNDEFINED_ERROR with the
    // exception's text). "Again and again" is service_timings().state_query_failures in a row.
    bool get_expectation_result(const std::string& task_id, double& value, QTarnisOS::ErrorCode& error_code,
                                std::string& error_text);
    bool get_measure_result(const std::string& task_id, std::vector<ProbMap>& value, QTarnisOS::ErrorCode& error_code,
                            std::string& error_text);
    bool get_measure_result(const std::string& task_id, std::vector<CountMap>& value, QTarnisOS::ErrorCode& error_code,
                            std::string& error_text);
    bool get_qst_result(const std::string& task_id, std::vector<ProbMap>& value, QTarnisOS::ErrorCode& error_code,
                        std::string& error_text);
    bool get_qst_density_result(const std::string& task_id, std::vector<ProbMap>& value,
                                QTarnisOS::ErrorCode& error_code, std::string& error_text);
    bool get_qst_fidelity_result(const std::string& task_id, double& value, QTarnisOS::ErrorCode& error_code,
                                 std::string& error_text);

    // One task-state query into the caller's record. When the query cannot be made (empty task
    // id, no login token) the record gets the client's code and a text saying why.
    bool query_task_state_vec(const std::string& task_id, QTarnisOS::TarnisTaskQueryResult& result);
    // The same, and for a finished task with is_save the whole reply is written to a new file
    // "<milliseconds>.json" in file_path (which receives the full name). A name already taken gets
    // "_1", "_2", ... before ".json"; an existing file is never overwritten. False when the file
    // cannot be created or written.
    bool query_result(const std::string& task_id, QTarnisOS::TarnisTaskQueryResult& result, bool is_save,
                      std::string& file_path);
    bool query_compile_prog(std::string task_id, std::string& prog, bool without_compensate);

    bool parse_task_result(const std::string& result_str, ProbMap& result);
    bool parse_probability_result(const std::vector<std::string>& result_str, std::vector<ProbMap>& result);
    bool parse_prob_counts_result(const std::vector<std::string>& result_str, std::vector<CountMap>& result);
    QTarnisOS::ErrorCode parser_expectation_result(const std::string& json_str, std::vector<double>& result);
    QTarnisOS::ErrorCode parser_sync_result(const std::string& json_str, std::vector<ProbMap>& result);
    // Takes the token from a login reply the caller obtained elsewhere.
    QTarnisOS::ErrorCode get_token(const std::string& rep_json);

    // The direct receive of a task's result on the channel next to HTTP port `port`.
    bool tcp_recv(const std::string& ip, std::uint16_t port, const std::string& task_id, std::string& result);

    // The Python methods' results as plain values (see the list shapes above).
    ResultTriple<double> get_expectation_result_list(const std::string& task_id);
    ResultTriple<std::vector<ProbMap>> get_measure_result_list(const std::string& task_id);
    ResultTriple<std::vector<CountMap>> get_measure_counts_result_list(const std::string& task_id);
    ResultTriple<std::vector<ProbMap>> get_qst_result_list(const std::string& task_id);
    ResultTriple<std::vector<ProbMap>> get_qst_density_result_list(const std::string& task_id);
    ResultTriple<double> get_qst_fidelity_result_list(const std::string& task_id);
    TaskQueryList query_result_list(const std::string& task_id);
    TaskQueryList query_result_list(const std::string& task_id, bool is_save, const std::string& file_path);
    CompileProgList query_compile_prog_list(const std::string& task_id, bool without_compensate);
    TcpRecvList tcp_recv_list(const std::string& ip, std::uint16_t port, const std::string& task_id);
    // One entry: the list of values (empty when the text is not JSON).
    std::vector<std::vector<double>> parser_expectation_result_list(const std::string& json_str);

private:
    // Everything that construction and init_config share: log switch, system information file,
    // new back end and its initialisation. False when a standard exception cut it short.
    bool configure(std::string& url, bool log_cout);

    // Waits until the task's state is final. False, with code and text set, when the task cannot
    // be asked about or the query keeps failing.
    bool wait_for_final_state(const std::string& task_id, QTarnisOS::TarnisTaskQueryResult& record,
                              QTarnisOS::ErrorCode& error_code, std::string& error_text);
    // Fills code and text when the query cannot be made at all; true when it can.
    bool query_possible(const std::string& task_id, QTarnisOS::ErrorCode& error_code, std::string& error_text) const;

    // The back end; throws std::runtime_error when construction could not create one.
    QTarnisOS::QTarnisBackend& backend() const;

    std::unique_ptr<QTarnisOS::QTarnisBackend> m_tarnis_backend;
};

}  // namespace Zelqor3
