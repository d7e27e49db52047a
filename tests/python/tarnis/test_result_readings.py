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


# The service may write a code as an integer, as a text of digits or as a whole number with a
# fraction: each means the same code.
FAILURE_CODES = [7, "7", 7.0]
SUCCESS_CODES = ["0", 0.0]


@pytest.mark.parametrize("err_code", FAILURE_CODES, ids=repr)
@pytest.mark.parametrize("channel", CHANNELS)
@pytest.mark.parametrize("name, call, empty", SYNCHRONOUS, ids=[row[0] for row in SYNCHRONOUS])
def test_a_failed_task_gives_the_empty_result_on_both_channels(client, tarnis, bell, channel, name, call, empty,
                                                               err_code):
    # The task computed its result, yet the service says it failed: the data must not pass for it.
    use_channel(tarnis, channel, result_override={"errCode": err_code, "errInfo": "bad"})
    result = call(client, bell)
    assert result == empty and type(result) is type(empty)
    check_channel_used(tarnis, channel)


@pytest.mark.parametrize("err_code", SUCCESS_CODES, ids=repr)
@pytest.mark.parametrize("channel", CHANNELS)
@pytest.mark.parametrize("name, call, empty", SYNCHRONOUS, ids=[row[0] for row in SYNCHRONOUS])
def test_a_success_code_in_any_writing_gives_the_result_on_both_channels(client, tarnis, bell, channel, name, call,
                                                                         empty, err_code):
    use_channel(tarnis, channel)
    expected = call(client, bell)
    assert expected != empty
    # The submission reply and the task's result both carry the code written that way.
    use_channel(tarnis, channel, submit_errCode=err_code, result_override={"errCode": err_code})
    tarnis.clear()
    result = call(client, bell)
    if isinstance(empty, str):  # the result message itself, which names its task and code
        result, expected = json.loads(result), json.loads(expected)
        assert (result.pop("errCode"), expected.pop("errCode")) == (err_code, 0)
        result.pop("taskId"), expected.pop("taskId")
    assert result == expected
    check_channel_used(tarnis, channel)
    assert all(json.loads(r["reply"])["errCode"] == err_code for r in tarnis.requests())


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

# An "errCode" in the task-query reply of a finished task, and the code it is read as: the number
# it stands for when it is an integer, a text of digits or a whole number, JSON_FIELD_ERROR when it
# is anything else.
ODD_CODES = [
    ("7", 7),
    ("007", 7),
    (7.0, 7),
    ("4294967295", 4294967295),
    (4294967295.0, 4294967295),
    (2147483648, 2147483648),
    (4294967295, 4294967295),
    (4294967296, ts.JSON_FIELD_ERROR.value),
    ("4294967296", ts.JSON_FIELD_ERROR.value),
    (4294967296.0, ts.JSON_FIELD_ERROR.value),
    ("-1", ts.JSON_FIELD_ERROR.value),
    ("", ts.JSON_FIELD_ERROR.value),
    (" 7", ts.JSON_FIELD_ERROR.value),
    (7.5, ts.JSON_FIELD_ERROR.value),
    (-1.0, ts.JSON_FIELD_ERROR.value),
    (True, ts.JSON_FIELD_ERROR.value),
    (None, ts.JSON_FIELD_ERROR.value),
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


@pytest.mark.parametrize("err_code", SUCCESS_CODES, ids=repr)
@pytest.mark.parametrize("name, call, empty", GETTERS, ids=[row[0] for row in GETTERS])
def test_getters_give_the_result_for_a_success_code_in_any_writing(client, tarnis, bell, err_code, name, call,
                                                                   empty):
    expected, code, _ = call(client, bell)
    assert code == ts.NO_ERROR_FOUND
    tarnis.configure(submit_errCode=err_code, result_override={"errCode": err_code})
    tarnis.clear()
    assert call(client, bell) == [expected, ts.NO_ERROR_FOUND, ""]
    assert all(json.loads(r["reply"])["errCode"] == err_code for r in tarnis.requests("/task/realQuantum/run"))


@pytest.mark.parametrize("err_code", SUCCESS_CODES, ids=repr)
def test_query_result_reads_a_success_code_in_any_writing_as_0(client, tarnis, bell, err_code):
    tarnis.configure(result_override={"errCode": err_code})
    state, results, code, _ = client.query_result(client.async_run(bell))
    assert (state, code) == ("3", 0) and results


# --- expectation values -------------------------------------------------------------------------

# Result texts of an expectation task, and the value both paths read from them (None: refused).
EXPECTATION_TEXTS = [
    (["1e-3", "0.5"], 0.001),
    (["0.25"], 0.25),
    (["-1.5"], -1.5),
    (["1"], 1.0),
    (["-2.5E-1"], -0.25),
    (["12.5e+1"], 125.0),
    (["1", "-0.25", "0.5"], 1.0),
    (["abc", "0.5"], None),
    (["0.5", "abc"], None),
    (["0.97x"], None),
    (["nan"], None),
    (["inf"], None),
    (["-Infinity"], None),
    (["0x1p3"], None),
    ([" 0.5"], 0.5),
    (["0.5 "], 0.5),
    (["0.5\n"], 0.5),
    ([" \t0.25\r\n"], 0.25),
    (["\n-1.5e0", "abc"], None),
    ([" "], None),
    (["\r\n"], None),
    (["\v0.5"], None),
    (["0.5\f"], None),
    (["0. 5"], None),
    (["0.5 x"], None),
    ([" +0.5"], None),
    (["+0.5"], None),
    ([".5"], None),
    (["5."], None),
    (["1e"], None),
    (["1e999"], None),
    ([""], None),
]


@pytest.mark.parametrize("channel", CHANNELS)
@pytest.mark.parametrize("texts, value", EXPECTATION_TEXTS, ids=[json.dumps(t[0]) for t in EXPECTATION_TEXTS])
def test_expectation_texts_read_alike_on_every_path(client, tarnis, bell, channel, texts, value):
    use_channel(tarnis, channel, result_override={"taskResult": texts})
    synchronous = client.real_chip_expectation(bell, HAMILTONIAN, [0, 1])
    check_channel_used(tarnis, channel)
    got, code, text = client.get_expectation_result(client.async_real_chip_expectation(bell, HAMILTONIAN, [0, 1]))
    if value is None:
        assert synchronous == 0.0
        assert (got, code) == (0.0, ts.UNDEFINED_ERROR) and text
    else:
        assert synchronous == value
        assert (got, code, text) == (value, ts.NO_ERROR_FOUND, "")


EM_TEXTS = [
    (["1", "-0.25", "0.5"], [1.0, -0.25, 0.5]),
    (["1e-3", "2E2", "-0.0"], [0.001, 200.0, 0.0]),
    (["0.5", "abc", "0.25"], []),
    (["0.5", "0.25", "nan"], []),
    (["0.5", "0.25x", "0.5"], []),
    ([" 1\n", "\t-0.25", "0.5\r\n"], [1.0, -0.25, 0.5]),
    (["0.5\n", "\v0.25", "0.5"], []),
]


@pytest.mark.parametrize("channel", CHANNELS)
@pytest.mark.parametrize("texts, values", EM_TEXTS, ids=[json.dumps(t[0]) for t in EM_TEXTS])
def test_error_mitigation_values_never_shift(client, tarnis, bell, channel, texts, values):
    use_channel(tarnis, channel, result_override={"taskResult": texts})
    assert client.em_compute(em_params(bell)) == values
    check_channel_used(tarnis, channel)


def test_a_refused_expectation_value_is_logged(tarnis, bell, capfd):
    tarnis.configure(result_override={"taskResult": ["0.5", "abc"]})
    loud = ts.QTarnisServiceBase(tarnis.url, True, "k")
    try:
        capfd.readouterr()
        assert loud.real_chip_expectation(bell, HAMILTONIAN, [0, 1]) == 0.0
    finally:
        ts.QTarnisServiceBase(tarnis.url, False, "k")
    assert "Invalid value: abc for expectation" in capfd.readouterr().out


def test_the_parse_method_still_gives_the_values_it_accepts(client):
    reply = json.dumps({"errCode": 0, "taskResult": ["1e-3", "abc", "1", "0.5x", "-2", " 0.5\n", "\f1", " "]})
    assert client.parser_expectation_result(reply) == [[0.001, 1.0, -2.0, 0.5]]


# --- fidelity -----------------------------------------------------------------------------------

FIDELITY_TEXTS = [
    ("0.9876", 0.9876),
    ("1", 1.0),
    ("9.5e-1", 0.95),
    ("0.97x", None),
    (" 0.97", 0.97),
    ("0.97\n", 0.97),
    ("\t0.97\r\n", 0.97),
    ("\n", None),
    ("0.97\v", None),
    (" 0.97 x", None),
    (" +0.97", None),
    ("nan", None),
    ("inf", None),
    ("0x1p3", None),
    ("n/a", None),
]


@pytest.mark.parametrize("text, value", FIDELITY_TEXTS, ids=[json.dumps(t[0]) for t in FIDELITY_TEXTS])
def test_fidelity_text(client, tarnis, bell, text, value):
    tarnis.configure(result_override={"qSTFidelity": text})
    got, code, _ = client._get_qst_fidelity_result(client.async_real_chip_qst_fidelity(bell))
    if value is None:
        assert code != ts.NO_ERROR_FOUND
    else:
        assert (got, code) == (value, ts.NO_ERROR_FOUND)


# --- numbers in probability and count payloads --------------------------------------------------

def payload(value):
    return '{"key":["0","1"],"value":[%s,0.5]}' % value


# A probability as written in a payload, and whether it is one.
PROBABILITIES = [
    ("0.5", True),
    ("1", True),
    ("0", True),
    ("-0", True),
    ("1e-1", True),
    ("1.0", True),
    ('"0.5"', False),
    ("null", False),
    ("true", False),
    ("[0.5]", False),
]


@pytest.mark.parametrize("channel", CHANNELS)
@pytest.mark.parametrize("value, accepted", PROBABILITIES, ids=[p[0] for p in PROBABILITIES])
def test_probabilities_read_alike_on_every_path(client, tarnis, bell, channel, value, accepted):
    use_channel(tarnis, channel, result_override={"taskResult": [payload(value)]})
    expected = {"0": float(json.loads(value)), "1": 0.5} if accepted else None
    assert client.run(bell) == (expected or {})
    check_channel_used(tarnis, channel)
    got, code, _ = client.get_measure_result(client.async_run(bell))
    assert (got, code == ts.NO_ERROR_FOUND) == (([expected], True) if accepted else ([], False))
    assert client.parse_probability_result([payload(value)]) == ([expected] if accepted else [])


# A count as written in a payload, and whether it is one: an integer from 0 to the largest shot
# count (an unsigned 32-bit number).
COUNTS = [
    ("500", True),
    ("0", True),
    ("2147483647", True),
    ("2147483648", True),
    ("4294967295", True),
    ("4294967296", False),
    ("18446744073709551615", False),
    ("1.0", False),
    ("5e2", False),
    ('"500"', False),
]


@pytest.mark.parametrize("channel", CHANNELS)
@pytest.mark.parametrize("value, accepted", COUNTS, ids=[c[0] for c in COUNTS])
def test_counts_read_alike_on_every_path(client, tarnis, bell, channel, value, accepted):
    text = '{"key":["0","1"],"value":[%s,5]}' % value
    use_channel(tarnis, channel, result_override={"probCount": [text]})
    expected = {"0": int(value), "1": 5} if accepted else None
    assert client.real_chip_measure_prob_count(bell) == (expected or {})
    check_channel_used(tarnis, channel)
    # The reader of the count getter, as Python reaches it.
    assert client.parse_prob_counts_result([text]) == ([expected] if accepted else [])
