// QTarnisServiceBase: the Python class of QTarnisService, with its methods in registration order.
// Registration order is overload order: a call runs the first form that accepts its arguments,
// first without and then with implicit conversions, so the forms below must stay in this order.

// The wrapper that guard_class puts around __init__ calls pybind11's own constructors, which
// build the held object; it builds nothing itself, so pybind11's warning about old-style
// constructors does not apply.
#define PYBIND11_DISABLE_NEW_STYLE_INIT_WARNING

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "Core/QuantumCircuit/QProg.h"
#include "QTarnisOS/QTarnisService.h"
#include "QTarnisOS/ResultParsers.h"
#include "Unconstructed.h"
#include "tarnis_service/Bindings.h"
#include "tarnis_service/ResultDicts.h"
#include "tarnis_service/ResultLists.h"

namespace py = pybind11;
using Zelqor3::QProg;
using Zelqor3::QTarnisService;
using Block = std::vector<std::uint32_t>;
using Texts = std::vector<std::string>;
using Progs = std::vector<QProg>;

namespace tarnis_binding {

namespace {

// The three build docstrings are passed to def_with as py::doc extras, so they come before the
// option list in the def call.
const char* const kBuildMeasureDoc = "Build the JSON request body of a measurement task.";
const char* const kBuildExpectationDoc = "Build the JSON request body of an expectation task.";
const char* const kBuildQstDoc = "Build the JSON request body of a quantum state tomography task.";
// Used by parse_task_result; kParseListDoc serves the two parsers that take a list of result
// texts.
const char* const kParseMapDoc =
    "Parse result str to map<string, double>\nArgs:\n    result_str: Taeget result string\n\n"
    "Returns:\n    dict: map<string, double>\nRaises:\n    none\n";
const char* const kParseListDoc =
    "Parse result str to map<string, double>\nArgs:\n    result_str: Taeget result string\n\n"
    "Returns:\n    array: vector<map<string, double>>\nRaises:\n    none\n";
// kQueryResultDoc goes to the task-id form of query_result and kQueryStateVecDoc to
// query_task_state_vec; both run the same query.
const char* const kQueryResultDoc =
    "Query Task State by task_id\nArgs:\n    task_id: Taeget task id, got by async_run\n\n"
    "Returns:\n    string: task state: 2: Running; 3: Finished; 4: Failed\n    string: task result string\n"
    "Raises:\n    none\n";
const char* const kQueryStateVecDoc =
    "Query Task State by task_id\nArgs:\n    task_id: Taeget task id, got by async_run\n\n"
    "Returns:\n    string: task state: 2: Running; 3: Finished; 4: Failed\n    array: task result array\n"
    "Raises:\n    none\n";
const char* const kCompileProgDoc =
    "Query Task compile prog by task_id\nArgs:\n    without_compensate: whether return the prog without "
    "angle compensate\n\nReturns:\n    bool: whether find compile prog success\nRaises:\n    none\n";

// The default chip_id of every option list that has one; body_options gives no default.
const char* const kChip = "any_quantum_chip";

// The option lists that several methods share, in parameter order after the program.
auto run_options() {
    // Eight options. With the leading program or text added as an extra, they make the nine
    // arguments a run_form lambda takes after the service. The three asynchronous tomography
    // methods reuse them.
    return std::make_tuple(py::arg("shot") = 1000, py::arg("chip_id") = kChip, py::arg("is_amend") = true,
                           py::arg("is_mapping") = true, py::arg("is_optimization") = true,
                           py::arg("specified_block") = Block{}, py::arg("describe") = "", py::arg("point_lable") = 0);
}
// Like run_options, with is_prob_counts inserted after specified_block, where it sits in
// async_run's parameter list.
auto submit_options() {
    return std::make_tuple(py::arg("shot") = 1000, py::arg("chip_id") = kChip, py::arg("is_amend") = true,
                           py::arg("is_mapping") = true, py::arg("is_optimization") = true,
                           py::arg("specified_block") = Block{}, py::arg("is_prob_counts") = true,
                           py::arg("describe") = "", py::arg("point_lable") = 0);
}
// Seven options with no is_amend, matching count_form's parameters one for one.
auto count_options() {
    return std::make_tuple(py::arg("shot") = 1000, py::arg("chip_id") = kChip, py::arg("is_mapping") = true,
                           py::arg("is_optimization") = true, py::arg("specified_block") = Block{},
                           py::arg("describe") = "", py::arg("point_lable") = 0);
}
// hamiltonian has no default, so it is required right after prog. describe_name lets the build
// method call the last keyword task_describe while the two real-chip methods call it describe.
auto expectation_options(const char* describe_name) {
    return std::make_tuple(py::arg("hamiltonian"), py::arg("qubits") = Block{}, py::arg("shot") = 1000,
                           py::arg("chip_id") = kChip, py::arg("is_amend") = true, py::arg("is_mapping") = true,
                           py::arg("is_optimization") = true, py::arg("specified_block") = Block{},
                           py::arg(describe_name) = "");
}
// There is no point_lable here, because build_qst_task_msg takes none; the last keyword is
// task_describe.
auto qst_body_options() {
    return std::make_tuple(py::arg("shot") = 1000, py::arg("chip_id") = kChip, py::arg("is_amend") = true,
                           py::arg("is_mapping") = true, py::arg("is_optimization") = true,
                           py::arg("specified_block") = Block{}, py::arg("task_describe") = "");
}
// There are no defaults: all nine options, priority included, must be passed to the two
// measurement build methods.
auto body_options() {
    return std::make_tuple(py::arg("shot"), py::arg("chip_id"), py::arg("is_amend"), py::arg("is_mapping"),
                           py::arg("is_optimization"), py::arg("specified_block"), py::arg("task_describe"),
                           py::arg("point_lable"), py::arg("priority"));
}

// def() with a leading argument, an option list spread after it, and any further extras.
template <typename Class, typename F, typename Options, typename... Extra>
void def_with(Class& cls, const char* name, F&& f, Options options, const Extra&... extra) {
    // pybind11 pairs py::arg annotations with the parameters in order, so the leading argument,
    // passed as an extra, has to come before the options. The count must also match: run_form's
    // nine parameters after the service take py::arg("prog") plus run_options' eight.
    std::apply([&](auto&&... opts) { cls.def(name, std::forward<F>(f), extra..., opts...); }, options);
}

// The forms of run, real_chip_measure_prob_count and async_run differ only in their first
// argument: a program, an IR text, or a list of either.
template <typename First>
auto run_form() {
    // Only First changes, so each instantiation calls a different run overload of the service.
    // to_python then picks the dict or list-of-dicts conversion from the map type that overload
    // returns.
    return [](QTarnisService& s, const First& first, int shot, const std::string& chip_id, bool is_amend,
              bool is_mapping, bool is_optimization, const Block& block, const std::string& describe, int point_lable) {
        return to_python(
            s.run(first, shot, chip_id, is_amend, is_mapping, is_optimization, block, describe, point_lable));
    };
}
template <typename First>
auto count_form() {
    // is_amend is missing from both these parameters and count_options, so the two stay in step.
    return [](QTarnisService& s, const First& first, int shot, const std::string& chip_id, bool is_mapping,
              bool is_optimization, const Block& block, const std::string& describe, int point_lable) {
        return to_python(s.real_chip_measure_prob_count(first, shot, chip_id, is_mapping, is_optimization, block,
                                                        describe, point_lable));
    };
}
template <typename First>
auto submit_form() {
    // The result of async_run is returned without conversion and cast by pybind11; is_prob_counts
    // sits between block and describe, as in submit_options.
    return [](QTarnisService& s, const First& first, int shot, const std::string& chip_id, bool is_amend,
              bool is_mapping, bool is_optimization, const Block& block, bool is_prob_counts,
              const std::string& describe, int point_lable) {
        return s.async_run(first, shot, chip_id, is_amend, is_mapping, is_optimization, block, is_prob_counts, describe,
                           point_lable);
    };
}

// The simulator measures qubit indices of 32 bits; a larger one must not wrap to a small one.
std::vector<std::int64_t> qubit_indices(const std::vector<std::size_t>& qubits) {
    // Widening to int64 keeps every accepted index unchanged. For example, 4294967295 passes,
    // while 4294967296 (2^32) is refused here instead of wrapping to 0 in 32 bits.
    std::vector<std::int64_t> result;
    result.reserve(qubits.size());
    for (const std::size_t qubit : qubits) {
        if (qubit > std::numeric_limits<std::uint32_t>::max()) {
            throw py::value_error("qubit index " + std::to_string(qubit) + " does not fit in 32 bits");
        }
        result.push_back(static_cast<std::int64_t>(qubit));
    }
    return result;
}

// A text that is handed on to a C interface (a file name, a URL for libcurl, an address) would end
// at its first NUL byte and name something else; such a text is refused before anything is done.
const std::string& c_text(const std::string& text, const char* argument) {
    // The check runs before the text is used and returns the same reference, so it can wrap an
    // argument in place, as the constructors, tcp_recv and query_result do.
    if (text.find('\0') != std::string::npos) {
        throw py::value_error(std::string(argument) + ": embedded null byte");
    }
    return text;
}

}  // namespace

// Every form is registered first; only then are guard_class and hide_argument_values applied to
// the class.
void bind_service_class(py::module_& m) {
    // pybind11's default holder is std::unique_ptr, which is why both factories below return one.
    py::class_<QTarnisService> cls(m, "QTarnisServiceBase", "ulmora quantum tarnis OS");

    // The two constructors; the defaults None are refused by the str conversion, so a
    // construction without credentials fails.
    cls.def(py::init([](std::string url, bool log_cout, const std::string& api_key) {
                // c_text runs before the service is constructed, so a URL with a NUL byte raises
                // ValueError and no object is made.
                return std::make_unique<QTarnisService>(c_text(url, "url"), log_cout, api_key);
            }),
            py::arg("url"), py::arg("log_cout") = false, py::arg("api_key") = py::none());
    // Reached when the api_key form does not fit: four positional arguments, or username or
    // password given by keyword, because that form takes at most three and has neither name.
    cls.def(py::init([](std::string url, bool log_cout, const std::string& username, const std::string& password) {
                return std::make_unique<QTarnisService>(c_text(url, "url"), log_cout, username, password);
            }),
            py::arg("url"), py::arg("log_cout") = false, py::arg("username") = py::none(),
            py::arg("password") = py::none());

    // init_config works on a copy: a URL read from the system information file stays inside.
    cls.def(
        "init_config",
        [](QTarnisService& s, std::string url, bool log_cout) {
            // Only the check matters here; its return value is not needed because url itself is
            // passed next.
            c_text(url, "url");
            s.init_config(url, log_cout);
        },
        py::arg("url"), py::arg("log_cout"));
    // get_token and build_init_msg are bound straight to the service's methods; their argument
    // values are hidden from overload errors at the end of this function.
    cls.def("get_token", &QTarnisService::get_token, py::arg("rep_json"));
    cls.def("build_init_msg", &QTarnisService::build_init_msg, py::arg("api_key"));
    // def_with places py::arg("prog") before body_options, so the Python order is the list of
    // programs, then the nine required options.
    def_with(
        cls, "build_task_msg",
        [](QTarnisService& s, const Progs& progs, int shot, const std::string& chip_id, bool is_amend, bool is_mapping,
           bool is_optimization, const Block& block, const std::string& task_describe, int point_lable, int priority) {
            return s.build_measure_task_msg(progs, shot, chip_id, is_amend, is_mapping, is_optimization, block,
                                            task_describe, point_lable, priority);
        },
        body_options(), py::arg("prog"), py::doc(kBuildMeasureDoc));
    cls.def(
        "run_simulator",
        [](QTarnisService& s, const QProg& prog, int shot) { return to_python(s.run_simulator(prog, shot)); },
        py::arg("prog"), py::arg("shot"),
        "Run a quantum program with given number of shots and return measure result.");
    cls.def(
        "run_simulator",
        [](QTarnisService& s, const QProg& prog, std::vector<std::size_t> qubit_vec) {
            return to_python(s.run_simulator(prog, qubit_indices(qubit_vec)));
        },
        py::arg("prog"), py::arg("qubit_vec"),
        "Run a quantum program measuring only specified qubits, return pmeasure result.");
    // The proto body takes no program: its arguments are only the nine required options.
    def_with(
        cls, "build_task_proto_msg",
        [](QTarnisService& s, int shot, const std::string& chip_id, bool is_amend, bool is_mapping,
           bool is_optimization, const Block& block, const std::string& task_describe, int point_lable, int priority) {
            return s.build_measure_task_proto_msg(shot, chip_id, is_amend, is_mapping, is_optimization, block,
                                                  task_describe, point_lable, priority);
        },
        body_options(), py::doc(kBuildMeasureDoc));
    // Here the description keyword is task_describe; in the two real-chip expectation methods it
    // is describe.
    def_with(
        cls, "build_expectation_task_msg",
        [](QTarnisService& s, const QProg& prog, const std::string& hamiltonian, const Block& qubits, int shot,
           const std::string& chip_id, bool is_amend, bool is_mapping, bool is_optimization, const Block& block,
           const std::string& task_describe) {
            return s.build_expectation_task_msg(prog, hamiltonian, qubits, shot, chip_id, is_amend, is_mapping,
                                                is_optimization, block, task_describe);
        },
        expectation_options("task_describe"), py::arg("prog"), py::doc(kBuildExpectationDoc));
    def_with(
        cls, "build_qst_task_msg",
        [](QTarnisService& s, const QProg& prog, int shot, const std::string& chip_id, bool is_amend, bool is_mapping,
           bool is_optimization, const Block& block, const std::string& task_describe) {
            return s.build_qst_task_msg(prog, shot, chip_id, is_amend, is_mapping, is_optimization, block,
                                        task_describe);
        },
        qst_body_options(), py::arg("prog"), py::doc(kBuildQstDoc));
    cls.def("build_query_msg", &QTarnisService::build_query_msg, py::arg("task_id"));
    // Taking port as std::uint16_t makes pybind11 refuse an int outside 0..65535 instead of
    // truncating it: 70000 gives a TypeError, not port 4464. Only ip is checked for NUL bytes.
    cls.def(
        "tcp_recv",
        [](QTarnisService& s, const std::string& ip, std::uint16_t port, const std::string& task_id) {
            // The received record becomes [ok, text].
            return to_list(s.tcp_recv_list(c_text(ip, "ip"), port, task_id));
        },
        py::arg("ip"), py::arg("port"), py::arg("task_id"));
    // The service fills an out-parameter, and the vector of probability maps it leaves becomes the
    // returned list of dicts.
    cls.def(
        "parser_sync_result",
        [](QTarnisService& s, const std::string& json_str) {
            std::vector<Zelqor3::ProbMap> result;
            s.parser_sync_result(json_str, result);
            return to_python(result);
        },
        py::arg("json_str"));
    cls.def(
        "parser_expectation_result",
        [](QTarnisService& s, const std::string& json_str) {
            // pybind11 casts the returned value, and the result is then wrapped as a list.
            return py::list(py::cast(s.parser_expectation_result_list(json_str)));
        },
        py::arg("json_str"), "deprecated, use Python's json lib.");
    // The service object is not used: parsing goes to the free parser function.
    cls.def(
        "parse_task_result",
        [](QTarnisService&, const std::string& result_str) {
            // The service's parse_task_result fills a map from exactly these pairs; for results of a
            // million outcomes the dict is built from them directly, without the map.
            QTarnisOS::TaskResultEntries parsed;
            QTarnisOS::parse_task_result_entries(result_str, parsed);
            // to_dict copies each string_view into a Python str while parsed and result_str are
            // still in scope.
            return to_dict(parsed.entries);
        },
        py::arg("result_str"), kParseMapDoc);
    // The list of texts is parsed into an out-parameter vector and returned as a list of float
    // dicts; parse_prob_counts_result below does the same with int dicts.
    cls.def(
        "parse_probability_result",
        [](QTarnisService& s, const Texts& result_str) {
            std::vector<Zelqor3::ProbMap> result;
            s.parse_probability_result(result_str, result);
            return to_python(result);
        },
        py::arg("result_str"), kParseListDoc);
    cls.def(
        "parse_prob_counts_result",
        [](QTarnisService& s, const Texts& result_str) {
            std::vector<Zelqor3::CountMap> result;
            s.parse_prob_counts_result(result_str, result);
            return to_python(result);
        },
        py::arg("result_str"), kParseListDoc);
    cls.def("output_version", &QTarnisService::output_version);
    // Uses expectation_options("describe"), so the description keyword is describe and there is no
    // point_lable.
    def_with(
        cls, "real_chip_expectation",
        [](QTarnisService& s, const QProg& prog, const std::string& hamiltonian, const Block& qubits, int shot,
           const std::string& chip_id, bool is_amend, bool is_mapping, bool is_optimization, const Block& block,
           const std::string& describe) {
            return s.real_chip_expectation(prog, hamiltonian, qubits, shot, chip_id, is_amend, is_mapping,
                                           is_optimization, block, describe);
        },
        expectation_options("describe"), py::arg("prog"), py::doc("deprecated, use request instead."));
    // Same arguments as real_chip_expectation; only the service method called differs.
    def_with(
        cls, "async_real_chip_expectation",
        [](QTarnisService& s, const QProg& prog, const std::string& hamiltonian, const Block& qubits, int shot,
           const std::string& chip_id, bool is_amend, bool is_mapping, bool is_optimization, const Block& block,
           const std::string& describe) {
            return s.async_real_chip_expectation(prog, hamiltonian, qubits, shot, chip_id, is_amend, is_mapping,
                                                 is_optimization, block, describe);
        },
        expectation_options("describe"), py::arg("prog"), py::doc("deprecated, use request instead."));
    // The record is turned into a positional list by the to_list overload for its type.
    cls.def(
        "get_expectation_result",
        [](QTarnisService& s, const std::string& task_id) { return to_list(s.get_expectation_result_list(task_id)); },
        py::arg("task_id"));

    // run: the form follows the first argument (program, text, list of programs, list
    // of texts), and a list of programs with a text is the configuration form.
    def_with(cls, "run", run_form<QProg>(), run_options(), py::arg("prog"));
    def_with(cls, "run", run_form<std::string>(), run_options(), py::arg("ir"));
    def_with(cls, "run", run_form<Progs>(), run_options(), py::arg("prog"));
    def_with(cls, "run", run_form<Texts>(), run_options(), py::arg("ir"));
    // A call run(progs, text) lands here. The earlier list form expects the int shot second, and a
    // str cannot become it. config_str is also a keyword that none of the earlier forms accept.
    cls.def(
        "run",
        [](QTarnisService& s, const Progs& prog, const std::string& config_str) { return s.run(prog, config_str); },
        py::arg("prog"), py::arg("config_str"));

    // Shot counts (no is_amend: counts are always taken without amendment).
    def_with(cls, "real_chip_measure_prob_count", count_form<std::string>(), count_options(), py::arg("ir"));
    // Here the text form is registered before the program form, the reverse of run and async_run.
    def_with(cls, "real_chip_measure_prob_count", count_form<QProg>(), count_options(), py::arg("prog"));
    def_with(cls, "real_chip_measure_prob_count", count_form<Texts>(), count_options(), py::arg("ir"));
    def_with(cls, "real_chip_measure_prob_count", count_form<Progs>(), count_options(), py::arg("prog"));

    // Asynchronous submission, same form choice as run.
    def_with(cls, "async_run", submit_form<QProg>(), submit_options(), py::arg("prog"));
    def_with(cls, "async_run", submit_form<std::string>(), submit_options(), py::arg("ir"));
    def_with(cls, "async_run", submit_form<Progs>(), submit_options(), py::arg("prog"));
    def_with(cls, "async_run", submit_form<Texts>(), submit_options(), py::arg("ir"));
    // As with run, the configuration form comes after the four option forms.
    cls.def(
        "async_run",
        [](QTarnisService& s, const Progs& prog, const std::string& config_str) {
            return s.async_run(prog, config_str);
        },
        py::arg("prog"), py::arg("config_str"));

    // Tomography, asynchronous only.
    def_with(
        cls, "async_real_chip_qst",
        [](QTarnisService& s, const QProg& prog, int shot, const std::string& chip_id, bool is_amend, bool is_mapping,
           bool is_optimization, const Block& block, const std::string& describe, int point_lable) {
            // The tomography methods use run_options, so they accept describe and point_lable but
            // no is_prob_counts.
            return s.async_real_chip_QST(prog, shot, chip_id, is_amend, is_mapping, is_optimization, block, describe,
                                         point_lable);
        },
        run_options(), py::arg("prog"));
    def_with(
        cls, "async_real_chip_qst_density",
        [](QTarnisService& s, const QProg& prog, int shot, const std::string& chip_id, bool is_amend, bool is_mapping,
           bool is_optimization, const Block& block, const std::string& describe, int point_lable) {
            return s.async_real_chip_QST_density(prog, shot, chip_id, is_amend, is_mapping, is_optimization, block,
                                                 describe, point_lable);
        },
        run_options(), py::arg("prog"));
    def_with(
        cls, "async_real_chip_qst_fidelity",
        [](QTarnisService& s, const QProg& prog, int shot, const std::string& chip_id, bool is_amend, bool is_mapping,
           bool is_optimization, const Block& block, const std::string& describe, int point_lable) {
            return s.async_real_chip_QST_fidelity(prog, shot, chip_id, is_amend, is_mapping, is_optimization, block,
                                                  describe, point_lable);
        },
        run_options(), py::arg("prog"));

    // The three parameter_json methods hand the text straight to the service and return its result
    // through pybind11's default cast.
    cls.def("noise_learning", &QTarnisService::noise_learning, py::arg("parameter_json"));
    cls.def("async_em_compute", &QTarnisService::async_em_compute, py::arg("parameter_json"));
    cls.def("em_compute", &QTarnisService::em_compute, py::arg("parameter_json"));

    // One query; the task-id form and the saving form share the name query_result.
    cls.def(
        "query_result",
        [](QTarnisService& s, const std::string& task_id) { return to_list(s.query_result_list(task_id)); },
        py::arg("task_id"), kQueryResultDoc);
    // Same query as the task-id form of query_result; only the docstring differs.
    cls.def(
        "query_task_state_vec",
        [](QTarnisService& s, const std::string& task_id) { return to_list(s.query_result_list(task_id)); },
        py::arg("task_id"), kQueryStateVecDoc);
    // Registered after the one-argument form, so query_result(task_id) takes that form and a call
    // with is_save comes here; file_path defaults to an empty text.
    cls.def(
        "query_result",
        [](QTarnisService& s, const std::string& task_id, bool is_save, const std::string& file_path) {
            // c_text is evaluated as an argument, so a NUL byte in file_path raises before
            // query_result_list runs.
            return to_list(s.query_result_list(task_id, is_save, c_text(file_path, "file_path")));
        },
        py::arg("task_id"), py::arg("is_save"), py::arg("file_path") = "");

    // The waiting getters and the compiled program.
    cls.def(
        "get_measure_result",
        [](QTarnisService& s, const std::string& task_id) { return to_list(s.get_measure_result_list(task_id)); },
        py::arg("task_id"));
    // The three tomography getters have leading underscores and return their records through
    // to_list.
    cls.def(
        "_get_qst_result",
        [](QTarnisService& s, const std::string& task_id) { return to_list(s.get_qst_result_list(task_id)); },
        py::arg("task_id"));
    cls.def(
        "_get_qst_density_result",
        [](QTarnisService& s, const std::string& task_id) { return to_list(s.get_qst_density_result_list(task_id)); },
        py::arg("task_id"));
    cls.def(
        "_get_qst_fidelity_result",
        [](QTarnisService& s, const std::string& task_id) { return to_list(s.get_qst_fidelity_result_list(task_id)); },
        py::arg("task_id"));
    // without_compensate defaults to true; the reply becomes a list of three strs through to_list.
    cls.def(
        "query_compile_prog",
        [](QTarnisService& s, std::string task_id, bool without_compensate) {
            return to_list(s.query_compile_prog_list(task_id, without_compensate));
        },
        py::arg("task_id"), py::arg("without_compensate") = true, kCompileProgDoc);

    // An object made by __new__ alone has no service behind it; programs made that way hold
    // nothing either.
    binding_guard::guard_class(cls, "the service object has no back end");
    // Passwords, API keys and tokens must not appear in the TypeError of a call that fits no form.
    for (const char* name : {"__init__", "get_token", "build_init_msg"}) hide_argument_values(cls, name);
}

}  // namespace tarnis_binding
