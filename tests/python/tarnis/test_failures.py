"""What each operation gives when the service cannot be reached or the task fails."""

import json

import pytest

from tarnis_helpers import bell_pair, ts

PARAMS = json.dumps({"ir": bell_pair().to_ulmorair(), "expectations": ["Z0"], "qem_method": 1})

# Operation, and the empty result it gives instead of raising.
UNREACHABLE = [
    ("run program", lambda c, p: c.run(p), {}),
    ("run text", lambda c, p: c.run(p.to_ulmorair()), {}),
    ("run list", lambda c, p: c.run([p]), []),
    ("run config", lambda c, p: c.run([p], '{"ChipID": 5}'), ""),
    ("counts program", lambda c, p: c.real_chip_measure_prob_count(p), {}),
    ("counts list", lambda c, p: c.real_chip_measure_prob_count([p]), []),
    ("expectation", lambda c, p: c.real_chip_expectation(p, "Z0"), 0.0),
    ("async_run", lambda c, p: c.async_run(p), ""),
    ("async_run config", lambda c, p: c.async_run([p], '{"ChipID": 5}'), ""),
    ("async expectation", lambda c, p: c.async_real_chip_expectation(p, "Z0"), ""),
    ("qst", lambda c, p: c.async_real_chip_qst(p), ""),
    ("qst density", lambda c, p: c.async_real_chip_qst_density(p), ""),
    ("qst fidelity", lambda c, p: c.async_real_chip_qst_fidelity(p), ""),
    ("em_compute", lambda c, p: c.em_compute(PARAMS), []),
    # The back end's placeholders for a task it could not hand over.
    ("async_em_compute", lambda c, p: c.async_em_compute(PARAMS), "task not execute"),
    ("noise_learning", lambda c, p: c.noise_learning(PARAMS), "task execute error"),
]


@pytest.mark.parametrize("name, call, empty", UNREACHABLE, ids=[row[0] for row in UNREACHABLE])
def test_unreachable_service_gives_empty_results(dead_client, bell, name, call, empty):
    result = call(dead_client, bell)
    assert result == empty and type(result) is type(empty)


@pytest.mark.parametrize("second, message", [(10, "Error: full_amplitude run error: 38"),
                                             ([0], "QTARNISOS MACHINE ERROR")])
def test_simulator_raises_when_its_task_fails(dead_client, bell, capfd, second, message):
    with pytest.raises(RuntimeError) as error:
        dead_client.run_simulator(bell, second)
    assert str(error.value) == message
    err = capfd.readouterr().err.splitlines()
    assert len(err) == 1
    file_, line, function, text = err[0].split(" ", 3)
    assert (file_, function, text) == ("QTarnisService.cpp", "Zelqor3::QTarnisService::run_simulator", message)
    assert line.isdigit()


@pytest.mark.parametrize("getter, empty", [
    ("get_measure_result", []),
    ("get_expectation_result", 0.0),
    ("_get_qst_result", []),
    ("_get_qst_density_result", []),
    ("_get_qst_fidelity_result", 0.0),
])
def test_getters_without_login_report_why(dead_client, getter, empty):
    value, code, text = getattr(dead_client, getter)("SOME-TASK")
    assert (value, code) == (empty, ts.UNDEFINED_ERROR)
    assert "not logged in" in text


def test_queries_without_login(dead_client):
    state, results, code, text = dead_client.query_result("SOME-TASK")
    assert (state, results, code) == ("", [], ts.UNDEFINED_ERROR.value) and text
    assert dead_client.query_compile_prog("SOME-TASK")[:2] == ["", ""]


def test_getter_with_empty_task_id(client):
    assert client.get_measure_result("")[:2] == [[], ts.ERR_PARAMETER]


@pytest.fixture
def failing(tarnis):
    tarnis.configure(task_states=["2", "4"], task_errCode=17, task_errInfo="bad qubits")
    return tarnis


def test_failed_task_in_synchronous_runs(client, failing, bell):
    assert client.run(bell) == {}
    assert client.run([bell, bell]) == []
    assert client.real_chip_measure_prob_count(bell) == {}
    assert client.real_chip_expectation(bell, "Z0") == 0.0


@pytest.mark.parametrize("submit, getter, empty", [
    ("async_run", "get_measure_result", []),
    ("async_real_chip_qst", "_get_qst_result", []),
    ("async_real_chip_qst_density", "_get_qst_density_result", []),
    ("async_real_chip_qst_fidelity", "_get_qst_fidelity_result", 0.0),
])
def test_failed_task_in_getters(client, failing, bell, capfd, submit, getter, empty):
    task = getattr(client, submit)(bell)
    assert getattr(client, getter)(task) == [empty, ts.ERR_QUBIT_SIZE, "bad qubits"]
    out = capfd.readouterr().out
    assert out.endswith("\nstate:4\nTask failed!, errInfo: bad qubits")  # no line end after it
    assert client.query_result(task) == ["4", [], 17, "bad qubits"]


def test_failed_expectation_task(client, failing, bell):
    task = client.async_real_chip_expectation(bell, "Z0")
    assert client.get_expectation_result(task) == [0.0, ts.ERR_QUBIT_SIZE, "bad qubits"]


def test_service_code_minus_one(client, tarnis, bell):
    tarnis.configure(task_states=["4"], task_errCode=-1, task_errInfo="gone")
    task = client.async_run(bell)
    value, code, text = client.get_measure_result(task)
    assert (value, code.value, text) == ([], 2**32 - 1, "gone")
    assert client.query_result(task)[2] == 2**64 - 1


@pytest.mark.parametrize("override, code", [
    ({"taskResult": ["not a number"]}, ts.UNDEFINED_ERROR),
    ({"taskResult": []}, ts.JSON_FIELD_ERROR),
])
def test_expectation_result_that_cannot_be_read(client, tarnis, bell, override, code):
    tarnis.configure(result_override=override)
    task = client.async_real_chip_expectation(bell, "Z0")
    value, got, text = client.get_expectation_result(task)
    assert (value, got) == (0.0, code) and text


def test_simulator_task_failure_raises(client, tarnis, bell):
    tarnis.configure(task_errCode=24, task_errInfo="cluster down", task_states=["4"])
    with pytest.raises(RuntimeError, match=r"^Error: full_amplitude run error: \d+$"):
        client.run_simulator(bell, 100)


def test_unknown_task_fails_the_getter_with_the_service_code(client):
    value, code, text = client.get_measure_result("0123456789ABCDEF0123456789ABCDEF")
    assert (value, code) == ([], ts.ERR_NOT_FOUND_TASK_ID) and text


NUMBER_STATE = 'the task state could not be read 3 times in a row: "taskState" is a number, not a text'


def test_getter_gives_up_on_a_state_sent_as_a_number(client, tarnis, bell, capfd):
    # Before, such a reply counted as an answer and the getter printed "state:" for ever.
    tarnis.configure(task_states=[3])
    task = client.async_run(bell)
    tarnis.clear()
    assert client.get_measure_result(task) == [[], ts.JSON_FIELD_ERROR, NUMBER_STATE]
    assert len(tarnis.requests("/task/realQuantum/query")) == 3
    assert capfd.readouterr().out.count("\nstate:\n") == 3


@pytest.mark.parametrize("name, call, empty", [
    ("run", lambda c, p: c.run(p), {}),
    ("counts", lambda c, p: c.real_chip_measure_prob_count(p), {}),
    ("expectation", lambda c, p: c.real_chip_expectation(p, "Z0"), 0.0),
], ids=["run", "counts", "expectation"])
def test_polling_gives_up_on_a_state_sent_as_a_number(client, tarnis, bell, capfd, name, call, empty):
    tarnis.configure(task_states=[3], tcp={"listener": False})
    ts.QTarnisServiceBase(tarnis.url, True, "k")  # the log says why
    try:
        tarnis.clear()
        result = call(client, bell)
    finally:
        ts.QTarnisServiceBase(tarnis.url, False, "k")
    assert result == empty
    assert len(tarnis.requests("/task/realQuantum/query")) == 3
    assert 'could not be read 3 times in a row: "taskState" is a number, not a text' in capfd.readouterr().out
