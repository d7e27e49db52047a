"""The module's surface: attributes, the registration table, docs, ErrorCode and TarnisNoiseParams."""

import os
import pickle
import re
import subprocess
import sys

import pytest

from tarnis_helpers import run_python, ts

ERROR_CODES = [
    "NO_ERROR_FOUND", "DATABASE_ERROR", "ULMORAIR_ERROR", "JSON_FIELD_ERROR", "BACKEND_CALC_ERROR",
    "ERR_TASK_BUF_OVERFLOW", "EXCEED_MAX_QUBIT", "ERR_UNSUPPORT_BACKEND_TYPE", "EXCEED_MAX_CLOCK",
    "ERR_UNKNOW_TASK_TYPE", "ERR_QVM_INIT_FAILED", "ERR_QCOMPILER_FAILED", "ERR_PRE_ESTIMATE",
    "ERR_MATE_GATE_CONFIG", "ERR_FIDELITY_MATRIX", "ERR_QST_PROG", "ERR_EMPTY_PROG", "ERR_QUBIT_SIZE",
    "ERR_QUBIT_TOPO", "ERR_QUANTUM_CHIP_PROG", "ERR_REPEAT_MEASURE", "ERR_OPERATOR_DB",
    "ERR_TASK_STATUS_BUF_OVERFLOW", "ERR_BACKEND_CHIP_TASK_SOCKET_WRONG", "CLUSTER_SIMULATE_CALC_ERR",
    "ERR_SCHEDULE_CHIP_TOPOLOGY_SUPPORTED", "ERR_TASK_CONFIG", "ERR_NOT_FOUND_APP_ID", "ERR_NOT_FOUND_TASK_ID",
    "ERR_PARSER_SUB_TASK_RESULT", "ERR_SYS_CALL_TIME_OUT", "ERR_TASK_TERMINATED", "ERR_INVALID_URL",
    "ERR_PARAMETER", "ERR_QPROG_LENGTH", "ERR_CHIP_OFFLINE", "UNDEFINED_ERROR", "ERR_SUB_GRAPH_OUT_OF_RANGE",
    "ERR_TCP_INIT_FATLT", "ERR_TCP_SERVER_HALT",
]
ERROR_VALUES = list(range(40)) + [1000]
ERROR_CODES = ERROR_CODES + ["CLUSTER_BASE"]

MODULE_DOC = ("\n        The QTarnisOS computing service module connects users to \n"
              "        virtual machine clusters, supercomputers, and real quantum computing devices.\n    ")

RUN = ("shot: int = 1000, chip_id: str = 'any_quantum_chip', is_amend: bool = True, is_mapping: bool = True, "
       "is_optimization: bool = True, specified_block: list[int] = [], describe: str = '', point_lable: int = 0")
SUBMIT = ("shot: int = 1000, chip_id: str = 'any_quantum_chip', is_amend: bool = True, is_mapping: bool = True, "
          "is_optimization: bool = True, specified_block: list[int] = [], is_prob_counts: bool = True, "
          "describe: str = '', point_lable: int = 0")
COUNT = ("shot: int = 1000, chip_id: str = 'any_quantum_chip', is_mapping: bool = True, "
         "is_optimization: bool = True, specified_block: list[int] = [], describe: str = '', point_lable: int = 0")
EXPECT = ("hamiltonian: str, qubits: list[int] = [], shot: int = 1000, chip_id: str = 'any_quantum_chip', "
          "is_amend: bool = True, is_mapping: bool = True, is_optimization: bool = True, "
          "specified_block: list[int] = [], {}: str = ''")
QST_BODY = ("shot: int = 1000, chip_id: str = 'any_quantum_chip', is_amend: bool = True, is_mapping: bool = True, "
            "is_optimization: bool = True, specified_block: list[int] = [], task_describe: str = ''")
BODY = ("shot: int, chip_id: str, is_amend: bool, is_mapping: bool, is_optimization: bool, "
        "specified_block: list[int], task_describe: str, point_lable: int, priority: int")
P = "zelqor3_core.QProg"
LP = f"list[{P}]"

# Every registration in order: name, parameters after self, result.
REGISTRATIONS = [
    ("__init__", "url: str, log_cout: bool = False, api_key: str = None", "None"),
    ("__init__", "url: str, log_cout: bool = False, username: str = None, password: str = None", "None"),
    ("init_config", "url: str, log_cout: bool", "None"),
    ("get_token", "rep_json: str", "tarnis_service.ErrorCode"),
    ("build_init_msg", "api_key: str", "str"),
    ("build_task_msg", f"prog: {LP}, {BODY}", "str"),
    ("run_simulator", f"prog: {P}, shot: int", "dict[str, float]"),
    ("run_simulator", f"prog: {P}, qubit_vec: list[int]", "dict[str, float]"),
    ("build_task_proto_msg", BODY, "str"),
    ("build_expectation_task_msg", f"prog: {P}, " + EXPECT.format("task_describe"), "str"),
    ("build_qst_task_msg", f"prog: {P}, {QST_BODY}", "str"),
    ("build_query_msg", "task_id: str", "str"),
    ("tcp_recv", "ip: str, port: int, task_id: str", "list"),
    ("parser_sync_result", "json_str: str", "list[dict[str, float]]"),
    ("parser_expectation_result", "json_str: str", "list"),
    ("parse_task_result", "result_str: str", "dict[str, float]"),
    ("parse_probability_result", "result_str: list[str]", "list[dict[str, float]]"),
    ("parse_prob_counts_result", "result_str: list[str]", "list[dict[str, int]]"),
    ("output_version", "", "str"),
    ("real_chip_expectation", f"prog: {P}, " + EXPECT.format("describe"), "float"),
    ("async_real_chip_expectation", f"prog: {P}, " + EXPECT.format("describe"), "str"),
    ("get_expectation_result", "task_id: str", "list"),
    ("run", f"prog: {P}, {RUN}", "dict[str, float]"),
    ("run", f"ir: str, {RUN}", "dict[str, float]"),
    ("run", f"prog: {LP}, {RUN}", "list[dict[str, float]]"),
    ("run", f"ir: list[str], {RUN}", "list[dict[str, float]]"),
    ("run", f"prog: {LP}, config_str: str", "str"),
    ("real_chip_measure_prob_count", f"ir: str, {COUNT}", "dict[str, int]"),
    ("real_chip_measure_prob_count", f"prog: {P}, {COUNT}", "dict[str, int]"),
    ("real_chip_measure_prob_count", f"ir: list[str], {COUNT}", "list[dict[str, int]]"),
    ("real_chip_measure_prob_count", f"prog: {LP}, {COUNT}", "list[dict[str, int]]"),
    ("async_run", f"prog: {P}, {SUBMIT}", "str"),
    ("async_run", f"ir: str, {SUBMIT}", "str"),
    ("async_run", f"prog: {LP}, {SUBMIT}", "str"),
    ("async_run", f"ir: list[str], {SUBMIT}", "str"),
    ("async_run", f"prog: {LP}, config_str: str", "str"),
    ("async_real_chip_qst", f"prog: {P}, {RUN}", "str"),
    ("async_real_chip_qst_density", f"prog: {P}, {RUN}", "str"),
    ("async_real_chip_qst_fidelity", f"prog: {P}, {RUN}", "str"),
    ("noise_learning", "parameter_json: str", "str"),
    ("async_em_compute", "parameter_json: str", "str"),
    ("em_compute", "parameter_json: str", "list[float]"),
    ("query_result", "task_id: str", "list"),
    ("query_task_state_vec", "task_id: str", "list"),
    ("query_result", "task_id: str, is_save: bool, file_path: str = ''", "list"),
    ("get_measure_result", "task_id: str", "list"),
    ("_get_qst_result", "task_id: str", "list"),
    ("_get_qst_density_result", "task_id: str", "list"),
    ("_get_qst_fidelity_result", "task_id: str", "list"),
    ("query_compile_prog", "task_id: str, without_compensate: bool = True", "list"),
]


def registered_signatures():
    """(name, parameters, result) of every overload, read from the methods' docs in class order."""
    cls = ts.QTarnisServiceBase
    found = []
    for name in cls.__dict__:
        if name.startswith("__") and name != "__init__" or name.startswith("_pybind11"):
            continue
        for line in getattr(cls, name).__doc__.splitlines():
            m = re.match(r"^(?:\d+\. )?" + re.escape(name) + r"\((.*)\) -> (.*)$", line)
            if m and "*args" not in m.group(1):
                params = re.sub(r"^self: tarnis_service\.QTarnisServiceBase(, )?", "", m.group(1))
                found.append((name, params, m.group(2)))
    return found


def test_registrations_in_order_with_names_defaults_and_results():
    got = registered_signatures()
    # One name per row: the order of the whole table, then each row exactly.
    assert [row[0] for row in got] == [row[0] for row in _in_class_order(REGISTRATIONS)]
    for expected, actual in zip(_in_class_order(REGISTRATIONS), got):
        assert actual == expected


def _in_class_order(rows):
    # A name's later overloads are listed with its first one (a class holds one attribute per name).
    order = []
    for name, _, _ in rows:
        if name not in order:
            order.append(name)
    return [row for name in order for row in rows if row[0] == name]


def test_module_doc_and_attribute_order():
    assert ts.__doc__ == MODULE_DOC
    public = [name for name in vars(ts) if not name.startswith("__")]
    assert public == ["TarnisNoiseParams", "ErrorCode", *ERROR_CODES, "QTarnisServiceBase"]
    assert ts.QTarnisServiceBase.__doc__ == "ulmora quantum tarnis OS"


@pytest.mark.parametrize("method, doc", [
    ("parse_task_result", "Parse result str to map<string, double>\nArgs:\n    result_str: Taeget result string\n\n"
                          "Returns:\n    dict: map<string, double>\nRaises:\n    none\n"),
    ("parse_probability_result", "Parse result str to map<string, double>\nArgs:\n    result_str: Taeget result "
                                 "string\n\nReturns:\n    array: vector<map<string, double>>\nRaises:\n    none\n"),
    ("query_task_state_vec", "Query Task State by task_id\nArgs:\n    task_id: Taeget task id, got by async_run\n\n"
                             "Returns:\n    string: task state: 2: Running; 3: Finished; 4: Failed\n"
                             "    array: task result array\nRaises:\n    none\n"),
    ("query_compile_prog", "Query Task compile prog by task_id\nArgs:\n    without_compensate: whether return the "
                           "prog without angle compensate\n\nReturns:\n    bool: whether find compile prog success\n"
                           "Raises:\n    none\n"),
    ("parser_expectation_result", "deprecated, use Python's json lib."),
    ("real_chip_expectation", "deprecated, use request instead."),
])
def test_method_docs(method, doc):
    # pybind11 puts the signature and a blank line before the doc and a line end after it.
    assert getattr(ts.QTarnisServiceBase, method).__doc__.endswith("\n\n" + doc + "\n")


def test_docs_of_methods_sharing_a_text():
    cls = ts.QTarnisServiceBase
    d2 = ("Parse result str to map<string, double>\nArgs:\n    result_str: Taeget result string\n\n"
          "Returns:\n    array: vector<map<string, double>>\nRaises:\n    none\n")
    d3 = ("Query Task State by task_id\nArgs:\n    task_id: Taeget task id, got by async_run\n\n"
          "Returns:\n    string: task state: 2: Running; 3: Finished; 4: Failed\n    string: task result string\n"
          "Raises:\n    none\n")
    assert cls.parse_prob_counts_result.__doc__.endswith("\n\n" + d2 + "\n")
    assert cls.async_real_chip_expectation.__doc__.endswith("\n\ndeprecated, use request instead.\n")
    # query_result: the task-id form carries the text, the saving form none.
    first, second = cls.query_result.__doc__.split("\n2. ")
    assert first.endswith(") -> list\n\n" + d3 + "\n")
    assert second.endswith(") -> list\n")


def test_both_run_simulator_forms_keep_their_docs():
    doc = ts.QTarnisServiceBase.run_simulator.__doc__
    assert "Run a quantum program with given number of shots and return measure result." in doc
    assert "Run a quantum program measuring only specified qubits, return pmeasure result." in doc


def test_program_type_named_by_its_registering_module_only_when_imported_first():
    # tarnis_service registers no program type: before the circuit-model module is imported the
    # signature can only name the native type.
    result = run_python("import tarnis_service as ts; print(ts.QTarnisServiceBase.run.__doc__)")
    assert "prog: Zelqor3::QProg, shot" in result.stdout
    assert not hasattr(__import__("tarnis_service"), "QProg")


def test_error_code_members_values_and_module_attributes():
    members = list(ts.ErrorCode.__members__.items())
    assert [name for name, _ in members] == ERROR_CODES
    assert [int(code) for _, code in members] == ERROR_VALUES
    for name, code in members:
        assert getattr(ts, name) is code
        assert code.value == int(code) and code.name == name
    assert ts.ERR_TCP_INIT_FATLT.value == 38 and ts.CLUSTER_BASE.value == 1000
    assert ts.ErrorCode.__doc__.startswith("tranis error code")


def test_error_code_construction_and_comparison():
    assert ts.ErrorCode(5) == ts.ERR_TASK_BUF_OVERFLOW
    assert ts.ErrorCode(0) == ts.NO_ERROR_FOUND and ts.NO_ERROR_FOUND != 0
    unnamed = ts.ErrorCode(4000)
    assert unnamed.value == 4000 and unnamed not in set(ts.ErrorCode.__members__.values())
    assert ts.ErrorCode(4294967295).value == 4294967295
    assert hash(ts.ERR_PARAMETER) == 33
    assert ["a", "b", "c", "d"][ts.JSON_FIELD_ERROR] == "d"  # usable as an index
    assert pickle.loads(pickle.dumps(ts.ERR_CHIP_OFFLINE)) == ts.ERR_CHIP_OFFLINE


@pytest.mark.parametrize("value", [-1, 4294967296, 1.0, "5", None])
def test_error_code_refuses_values_outside_32_bits(value):
    with pytest.raises(TypeError):
        ts.ErrorCode(value)


def test_noise_params_record_has_seven_fields_and_no_constructor():
    cls = ts.TarnisNoiseParams
    assert cls.__doc__ == "tranis noise simulate params"
    fields = [name for name, value in vars(cls).items() if isinstance(value, property)]
    assert fields == ["noise_model", "single_gate_param", "double_gate_param", "single_p2", "double_p2",
                      "single_pgate", "double_pgate"]
    assert all(vars(cls)[name].fset is not None for name in fields)
    with pytest.raises(TypeError, match="No constructor defined"):
        cls()


def test_import_builds_the_transpiler_defaults_and_exit_releases_them_cleanly():
    # The transpiler's functions keep their default visibility in the module, so ctypes reaches the
    # flag that its load-time initialiser sets once the gate-type sets and the seven default pass
    # objects (the translation pass with its rule table) are built. No Python call runs a pass.
    code = ("import ctypes, tarnis_service as ts\n"
            "built = ctypes.CDLL(ts.__file__)._ZN7Zelqor320default_passes_builtEv\n"
            "built.restype = ctypes.c_bool\n"
            "print(built())\n")
    env = {k: v for k, v in os.environ.items() if k != "TARNIS_SERVICE_TIMINGS"}
    for args in (["-c", "import tarnis_service"], ["-c", code]):
        result = subprocess.run([sys.executable, "-X", "dev", *args], capture_output=True, text=True, env=env,
                                timeout=60)
        # Exit runs the objects' destructors after the interpreter's own shutdown.
        assert (result.returncode, result.stderr) == (0, ""), args[1]
    assert result.stdout == "True\n"


def test_bad_timing_setting_fails_the_import():
    result = run_python("import tarnis_service", {"TARNIS_SERVICE_TIMINGS": "poll_interval=soon"})
    assert result.returncode != 0
    assert "ImportError" in result.stderr and "poll_interval" in result.stderr


def other_interpreter():
    for candidate in ("/usr/bin/python3.12", "/usr/bin/python3.11", "/usr/local/bin/python3.12"):
        if os.access(candidate, os.X_OK):
            return candidate
    return None


@pytest.mark.skipif(other_interpreter() is None, reason="no other CPython on this machine")
def test_other_interpreter_versions_are_refused_at_import():
    # Lazy binding lets the entry point run its check before any 3.13-only function is needed.
    code = (f"import os, sys, importlib.machinery as m, importlib.util as u\n"
            f"sys.setdlopenflags(os.RTLD_LAZY)\n"
            f"path = {ts.__file__!r}\n"
            f"spec = u.spec_from_file_location('tarnis_service', path, "
            f"loader=m.ExtensionFileLoader('tarnis_service', path))\n"
            f"try:\n    u.module_from_spec(spec)\nexcept ImportError as e:\n    print(e)\n    print(sys.version)\n")
    result = subprocess.run([other_interpreter(), "-c", code], capture_output=True, text=True, timeout=60)
    message, version = result.stdout.splitlines()[:2]
    assert message == ("Python version mismatch: module was compiled for Python 3.13, but the interpreter "
                       f"version is incompatible: {version}.")
