"""How a task's result comes back, whichever way it travels: a failed task gives the empty result on
the result channel as when polling, every reading of a task's error code knows a failure, and the
synchronous runs and the getters accept and refuse the same result texts and numbers."""

import json

import pytest

from tarnis_helpers import ts

HAMILTONIAN = '{"Z0 Z1":1.0}'


def em_params(bell):
    return json.dumps({"ir": bell.to_ulmorair(), "expectations": ["Z0 Z1", "X0", "Z0"], "qem_method": 1})


CHANNELS = {
    "result channel": {},
    "polling": {"tcp": {"listener": False}},
}


def use_channel(tarnis, channel, **behaviour):
    tarnis.configure(dict(CHANNELS[channel], **behaviour))


def check_channel_used(tarnis, channel):
    """The result came the way the test meant it to: as a result frame, or by querying the task."""
    if channel == "result channel":
        assert tarnis.frames(direction="out", msg_type=2)
    else:
        assert tarnis.requests("/task/realQuantum/query")


# --- a failed task on either channel ------------------------------------------------------------

SYNCHRONOUS = [
    ("run", lambda c, p: c.run(p), {}),
    ("run list", lambda c, p: c.run([p]), []),
    ("run config", lambda c, p: c.run([p], '{"ChipID": 5}'), ""),
    ("counts", lambda c, p: c.real_chip_measure_prob_count(p), {}),
    ("counts list", lambda c, p: c.real_chip_measure_prob_count([p]), []),
    ("expectation", lambda c, p: c.real_chip_expectation(p, HAMILTONIAN, [0, 1]), 0.0),
    ("em_compute", lambda c, p: c.em_compute(em_params(p)), []),
]


@pytest.mark.parametrize("channel", CHANNELS)
@pytest.mark.parametrize("name, call, empty", SYNCHRONOUS, ids=[row[0] for row in SYNCHRONOUS])
def test_a_failed_task_gives_the_empty_result_on_both_channels(client, tarnis, bell, channel, name, call, empty):
    # The task computed its result, yet the service says it failed: the data must not pass for it.
    use_channel(tarnis, channel, result_override={"errCode": 7, "errInfo": "bad"})
    result = call(client, bell)
    assert result == empty and type(result) is type(empty)
    check_channel_used(tarnis, channel)


def test_a_failed_task_on_the_result_channel_still_prints_its_error(client, tarnis, bell, capfd):
    tarnis.configure(result_override={"errCode": 7, "errInfo": "bad"})
    capfd.readouterr()
    assert client.run(bell) == {}
    assert "Task error! errCode: 7errInfo: bad\n" in capfd.readouterr().out


# --- error codes that are not plain integers ----------------------------------------------------

GETTERS = [
    ("measure", lambda c, p: c.get_measure_result(c.async_run(p)), []),
    ("expectation", lambda c, p: c.get_expectation_result(c.async_real_chip_expectation(p, "Z0")), 0.0),
    ("qst", lambda c, p: c._get_qst_result(c.async_real_chip_qst(p)), []),
    ("qst density", lambda c, p: c._get_qst_density_result(c.async_real_chip_qst_density(p)), []),
    ("qst fidelity", lambda c, p: c._get_qst_fidelity_result(c.async_real_chip_qst_fidelity(p)), 0.0),
]

# An "errCode" in the task-query reply of a finished task, and the code it is read as: the code
# itself when it is an integer, JSON_FIELD_ERROR when it is anything else.
ODD_CODES = [
    ("7", ts.JSON_FIELD_ERROR.value),
    ("0", ts.JSON_FIELD_ERROR.value),
    (7.0, ts.JSON_FIELD_ERROR.value),
    (2147483648, 2147483648),
    (4294967295, 4294967295),
    (4294967296, ts.JSON_FIELD_ERROR.value),
]


@pytest.mark.parametrize("err_code, read_as", ODD_CODES, ids=[repr(c[0]) for c in ODD_CODES])
@pytest.mark.parametrize("name, call, empty", GETTERS, ids=[row[0] for row in GETTERS])
def test_getters_fail_for_any_code_that_is_not_0(client, tarnis, bell, capfd, err_code, read_as, name, call, empty):
    # State "3" on every query: the code alone says that the task failed.
    tarnis.configure(task_states=["3", "3"], result_override={"errCode": err_code, "errInfo": "bad"})
    value, code, text = call(client, bell)
    assert (value, code.value, text) == (empty, read_as, "bad")
    assert capfd.readouterr().out.endswith("Task failed!, errInfo: bad")


@pytest.mark.parametrize("err_code, read_as", ODD_CODES, ids=[repr(c[0]) for c in ODD_CODES])
def test_query_result_reads_the_code_as_the_getters_do(client, tarnis, bell, err_code, read_as):
    tarnis.configure(task_states=["3", "3"], result_override={"errCode": err_code, "errInfo": "bad"})
    state, _, code, text = client.query_result(client.async_run(bell))
    assert (state, code, text) == ("3", read_as, "bad")


@pytest.mark.parametrize("err_code", [0, -1])
def test_integer_codes_read_as_before(client, tarnis, bell, err_code):
    tarnis.configure(task_states=["3", "3"], result_override={"errCode": err_code})
    state, _, code, _ = client.query_result(client.async_run(bell))
    assert (state, code) == ("3", err_code % 2**64)
