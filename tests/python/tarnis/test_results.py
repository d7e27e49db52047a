"""Real results from the local service, every option in the posted body, getters, queries and
result files."""

import json
import math
import re

import numpy as np
import pytest

from tarnis_helpers import bell_pair, ghz, ts, zc

BELL = {"00": 0.5, "11": 0.5}


def posted(tarnis, path="/task/realQuantum/run"):
    return [r["json"] for r in tarnis.requests(path)]


# --- synchronous runs ---------------------------------------------------------------------------

def test_bell_pair_every_synchronous_way(client, bell):
    assert client.run(bell) == BELL
    assert client.run([bell, ghz(3)]) == [BELL, {"000": 0.5, "111": 0.5}]
    assert client.real_chip_measure_prob_count(bell, 1000) == {"00": 500, "11": 500}
    assert client.real_chip_measure_prob_count([bell.to_ulmorair()], 10) == [{"00": 5, "11": 5}]
    assert client.run_simulator(bell, 1000) == BELL


def test_dict_keys_come_in_byte_order(client):
    # X on qubit 1 then H on 0: outcomes "10" and "11"; a three-qubit mix gives keys out of
    # insertion order unless they are sorted.
    prog = zc.QProg(zc.gate("H", 0), zc.gate("H", 2), zc.gate("X", 1))
    for q in range(3):
        prog << zc.measure(q, q)
    result = client.run(prog)
    assert list(result) == sorted(result)
    assert result == {"010": 0.25, "011": 0.25, "110": 0.25, "111": 0.25}


def test_controlled_daggered_circuit_against_its_matrix(client):
    """The local service's probabilities equal those of the program's own unitary."""
    rng = np.random.default_rng(7)
    angles = rng.uniform(-math.pi, math.pi, 3)
    block = zc.QCircuit()
    block << zc.gate("RY", 1, [angles[0]]) << zc.gate("RZ", 1, [angles[1]]) << zc.gate("RX", 1, [angles[2]])
    block.control([0])
    inverse = block.dagger()
    prog = zc.QProg(zc.gate("H", 0), inverse, zc.measure(0, 0), zc.measure(1, 1))

    state = np.zeros(4, complex)
    state[0] = 1
    for g in [zc.gate("H", 0), *inverse.gates()]:
        state = embed(g, 2) @ state
    expected = {format(i, "02b"): abs(a) ** 2 for i, a in enumerate(state) if abs(a) ** 2 > 1e-12}
    got = client.run(prog)
    assert set(got) == set(expected)
    for key in expected:
        assert got[key] == pytest.approx(expected[key], abs=1e-7)


def embed(gate, qubits):
    """The gate's expanded matrix (lowest qubit least significant) on the whole register."""
    involved = sorted(gate.controls + gate.targets)
    small = gate.matrix(True)
    full = np.zeros((2 ** qubits, 2 ** qubits), complex)
    for col in range(2 ** qubits):
        sub_col = sum(((col >> q) & 1) << i for i, q in enumerate(involved))
        for sub_row in range(2 ** len(involved)):
            row = col
            for i, q in enumerate(involved):
                row = (row & ~(1 << q)) | (((sub_row >> i) & 1) << q)
            full[row, col] += small[sub_row, sub_col]
    return full


def test_expectation_sync_and_async(client, bell):
    assert client.real_chip_expectation(bell, '{"Z0 Z1": 1}', [0, 1]) == pytest.approx(1.0)
    task = client.async_real_chip_expectation(bell, "0.5*Z0", [0])
    value, code, text = client.get_expectation_result(task)
    assert (value, code, text) == (pytest.approx(0.0), ts.NO_ERROR_FOUND, "")


def test_async_run_and_get_measure_result(client, tarnis, bell):
    task = client.async_run([bell, ghz(3)], is_prob_counts=False)
    assert re.fullmatch(r"[0-9A-F]{32}", task)
    assert client.get_measure_result(task) == [[BELL, {"000": 0.5, "111": 0.5}], ts.NO_ERROR_FOUND, ""]


def test_tomography_getters(client, bell):
    result, code, text = client._get_qst_result(client.async_real_chip_qst(bell))
    assert (result, code, text) == ([BELL], ts.NO_ERROR_FOUND, "")
    density, code, _ = client._get_qst_density_result(client.async_real_chip_qst_density(bell))
    assert code == ts.NO_ERROR_FOUND
    # |00><00| + |00><11| + |11><00| + |11><11|, halved, row-major.
    assert [round(entry.get("r", 0.0), 9) for entry in density] == [0.5, 0, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                     0.5, 0, 0, 0.5]
    assert client._get_qst_fidelity_result(client.async_real_chip_qst_fidelity(bell)) == [
        pytest.approx(0.9876), ts.NO_ERROR_FOUND, ""]


def test_error_mitigation_and_noise_learning(client, tarnis, bell):
    params = json.dumps({"ir": bell.to_ulmorair(), "expectations": ["Z0 Z1", "X0"], "qem_method": 1})
    assert client.em_compute(params) == [pytest.approx(1.0), pytest.approx(0.0)]
    assert re.fullmatch(r"[0-9A-F]{32}", client.async_em_compute(params))
    assert re.fullmatch(r"[0-9A-F]{32}", client.noise_learning(params))
    assert len(posted(tarnis, "/task/realQuantum/em_compute")) == 2
    assert len(posted(tarnis, "/task/realQuantum/noise_learning")) == 1


# --- options in the posted body -----------------------------------------------------------------

RUN_ARGS = dict(shot=7, chip_id="72", is_amend=False, is_mapping=True, is_optimization=False,
                specified_block=[1, 2], describe="desc", point_lable=9)
RUN_CONF = {"shot": 7, "amendFlag": False, "PointLabel": 9, "mappingFlag": True, "circuitOptimization": False,
            "specified_block": [1, 2]}


@pytest.mark.parametrize("name, call, task_type, conf", [
    ("run", lambda c, p: c.run(p, **RUN_ARGS), 0, dict(RUN_CONF, IsProbCount=False)),
    ("run list", lambda c, p: c.run([p.to_ulmorair()], **RUN_ARGS), 0, dict(RUN_CONF, IsProbCount=False)),
    ("async_run", lambda c, p: c.async_run(p, is_prob_counts=False, **RUN_ARGS), 0,
     dict(RUN_CONF, IsProbCount=False)),
    ("async_run counts", lambda c, p: c.async_run(p, **RUN_ARGS), 0, dict(RUN_CONF, IsProbCount=True)),
    ("counts", lambda c, p: c.real_chip_measure_prob_count(
        p, 7, "72", True, False, [1, 2], "desc", 9), 0, dict(RUN_CONF, amendFlag=False, IsProbCount=True)),
    ("qst", lambda c, p: c.async_real_chip_qst(p, **RUN_ARGS), 2, RUN_CONF),
    ("qst density", lambda c, p: c.async_real_chip_qst_density(p, **RUN_ARGS), 4, RUN_CONF),
    ("qst fidelity", lambda c, p: c.async_real_chip_qst_fidelity(p, **RUN_ARGS), 4, RUN_CONF),
])
def test_every_option_lands_in_the_body(client, tarnis, bell, name, call, task_type, conf):
    call(client, bell)
    body = posted(tarnis)[-1]
    assert body["ChipID"] == "72" and body["taskDescribe"] == "desc" and body["TaskType"] == task_type
    assert body["QProg"] == [bell.to_ulmorair()]
    assert body["token"].startswith("tok-")
    for key, value in conf.items():
        assert body["Configuration"][key] == value, key


def test_expectation_options_land_in_the_body(client, tarnis, bell):
    client.async_real_chip_expectation(bell, "Z0", [1, 0], 300, "12", False, False, True, [5], "what")
    body = posted(tarnis)[-1]
    assert (body["TaskType"], body["ChipID"], body["taskDescribe"]) == (5, "12", "what")
    conf = body["Configuration"]
    assert (conf["hamiltonian"], conf["qubits"], conf["shot"], conf["specified_block"]) == ("Z0", [1, 0], 300, [5])
    assert (conf["amendFlag"], conf["mappingFlag"], conf["circuitOptimization"]) == (False, False, True)


@pytest.mark.parametrize("method, key", [("run", "PointLable"), ("async_run", "PointLabel")])
def test_configuration_forms(client, tarnis, bell, method, key):
    config = {"ChipID": 72, "shot": 500, "TaskType": 2, "amendFlag": False, "specified_block": [3],
              "taskDescribe": "cfg", key: 4}
    getattr(client, method)([bell], json.dumps(config))
    body = posted(tarnis)[-1]
    assert (body["ChipID"], body["TaskType"], body["taskDescribe"]) == ("72", 2, "cfg")
    conf = body["Configuration"]
    assert (conf["shot"], conf["amendFlag"], conf["PointLabel"], conf["specified_block"]) == (500, False, 4, [3])
    assert conf["IsProbCount"] is False and body.get("Priority", 0) == 0


@pytest.mark.parametrize("config", ['{"shot": 5}', '{"ChipID": 0}', "not json"])
def test_configuration_without_chip_id_posts_nothing(client, tarnis, bell, config):
    assert client.run([bell], config) == "Config field need ChipID!"
    assert client.async_run([bell], config) == "Config field need ChipID!"
    assert posted(tarnis) == []


def test_request_bodies_returned_as_text(client, bell):
    ir = bell.to_ulmorair()
    measure = json.loads(client.build_task_msg([bell], 7, "72", False, True, False, [1], "d", 9, 4))
    assert (measure["QProg"], measure["Priority"], measure["Configuration"]["PointLabel"]) == ([ir], 4, 9)
    proto = json.loads(client.build_task_proto_msg(7, "72", False, True, False, [1], "d", 9, 4))
    assert "QProg" not in proto and proto["Configuration"]["Priority"] == 4
    expectation = json.loads(client.build_expectation_task_msg(bell, "Z0", [0], task_describe="e"))
    assert (expectation["TaskType"], expectation["Configuration"]["hamiltonian"]) == (5, "Z0")
    qst = json.loads(client.build_qst_task_msg(bell))
    assert (qst["TaskType"], qst["QProg"]) == (2, [ir])
    assert json.loads(client.build_query_msg("T1"))["taskId"] == "T1"
    assert client.build_init_msg("key") == '{"apiKey":"key"}'


# --- queries, result files, parse helpers -------------------------------------------------------

def test_query_result_of_a_finished_task(client, bell):
    task = client.async_run(bell, is_prob_counts=False)
    client.get_measure_result(task)
    assert client.query_result(task) == ["3", ['{"key":["00","11"],"value":[0.5,0.5]}'], 0, ""]
    assert client.query_task_state_vec(task) == client.query_result(task)


def test_query_of_an_unknown_task_carries_the_service_code(client):
    state, results, code, text = client.query_result("NO-SUCH-TASK")
    assert (results, code) == ([], 28) and text


@pytest.mark.parametrize("suffix, separator", [("", "/"), ("/", "")])
def test_result_file_holds_the_whole_reply(client, bell, tmp_path, capfd, suffix, separator):
    task = client.async_run(bell)
    client.get_measure_result(task)
    capfd.readouterr()
    listed = client.query_result(task, True, str(tmp_path) + suffix)
    files = list(tmp_path.glob("*.json"))
    assert len(files) == 1 and re.fullmatch(r"\d{13}(_\d+)?\.json", files[0].name)
    reply = json.loads(files[0].read_text())
    assert reply["taskId"] == task and reply["taskState"] == "3"
    out = capfd.readouterr().out
    assert f"task result is saved in file: {tmp_path}{suffix}{separator}{files[0].name}\n" in out
    assert listed[0] == "3"


def test_no_result_file_for_a_running_task_or_a_missing_folder(client, tarnis, bell, tmp_path, capfd):
    tarnis.configure(task_states=["2"])
    task = client.async_run(bell)
    assert client.query_result(task, True, str(tmp_path))[0] == "2"
    missing = tmp_path / "missing"
    tarnis.configure(task_states=["3"])
    assert client.query_result(task, True, str(missing))[0] == "3"
    assert list(tmp_path.iterdir()) == []
    assert "task result is saved" not in capfd.readouterr().out


def test_parse_helpers(client):
    text = '{"key":["11","00"],"value":[0.25,0.75]}'
    assert list(client.parse_task_result(text).items()) == [("00", 0.75), ("11", 0.25)]
    assert client.parse_probability_result([text, text]) == [{"00": 0.75, "11": 0.25}] * 2
    assert client.parse_prob_counts_result(['{"key":["0","1"],"value":[3,7]}']) == [{"0": 3, "1": 7}]
    assert client.parser_expectation_result("not json") == [[]]
    assert client.parser_sync_result("not json") == []


@pytest.mark.parametrize("err_code", ["0", '"0"', "0.0"], ids=["integer", "text", "fraction"])
def test_get_token_takes_the_token_from_a_reply(tarnis, err_code):
    tarnis.configure(require_token=True, token="tok-handed-out")
    service = ts.QTarnisServiceBase(tarnis.url, False, "k")  # its login hands out the token
    service.init_config(tarnis.url, False)  # a new back end, not logged in
    assert service.query_result("X")[2] == ts.UNDEFINED_ERROR.value
    reply = '{"errCode":%s,"errInfo":"","token":"tok-handed-out"}' % err_code
    assert service.get_token(reply) == ts.NO_ERROR_FOUND
    task = service.async_run(bell_pair())
    assert tarnis.requests("/task/realQuantum/run")[-1]["json"]["token"] == "tok-handed-out"
    assert service.get_measure_result(task)[0] == [BELL]


@pytest.mark.parametrize("reply, code", [
    ('{"errCode":"7","token":"tok-other"}', ts.ERR_UNSUPPORT_BACKEND_TYPE),
    ('{"errCode":7.0,"token":"tok-other"}', ts.ERR_UNSUPPORT_BACKEND_TYPE),
    ('{"errCode":"-1","token":"tok-other"}', ts.JSON_FIELD_ERROR),
    ('{"errCode":0.5,"token":"tok-other"}', ts.JSON_FIELD_ERROR),
], ids=["text", "fraction", "negative text", "not whole"])
def test_get_token_keeps_the_token_for_a_failure_code_in_any_writing(tarnis, bell, reply, code):
    tarnis.configure(require_token=True, token="tok-handed-out")
    service = ts.QTarnisServiceBase(tarnis.url, False, "k")
    assert service.get_token(reply) == code
    service.async_run(bell)
    assert posted(tarnis)[-1]["token"] == "tok-handed-out"


# A login reply's code written as a text or as a whole number with a fraction.
@pytest.mark.parametrize("err_code", ["0", 0.0], ids=repr)
def test_a_login_whose_success_code_is_written_otherwise_gets_the_token(tarnis, bell, err_code):
    tarnis.configure(require_token=True, token="tok-login", login_errCode=err_code)
    for service in (ts.QTarnisServiceBase(tarnis.url, False, "k"), ts.QTarnisServiceBase(tarnis.url, False, "u", "p")):
        tarnis.clear()
        assert service.run(bell) == BELL
        assert posted(tarnis)[-1]["token"] == "tok-login"
        assert service.get_measure_result(service.async_run(bell)) == [[BELL], ts.NO_ERROR_FOUND, ""]


@pytest.mark.parametrize("err_code", ["7", 7.0, "-1"], ids=repr)
def test_a_login_whose_failure_code_is_written_otherwise_gets_no_token(tarnis, bell, err_code):
    tarnis.configure(require_token=True, token="tok-login", login_errCode=err_code)
    service = ts.QTarnisServiceBase(tarnis.url, False, "k")
    assert service.run(bell) == {}
    assert posted(tarnis)[-1]["token"] == ""


def test_direct_receive_and_the_reply_parsers(client, tarnis, bell):
    task = client.async_run(bell, is_prob_counts=False)
    ok, text = client.tcp_recv("127.0.0.1", tarnis.port, task)
    assert ok and json.loads(text)["taskId"] == task
    assert client.parser_sync_result(text) == [BELL]
    task = client.async_real_chip_expectation(bell, "Z0 Z1", [0, 1])
    ok, text = client.tcp_recv("127.0.0.1", tarnis.port, task)
    assert ok and client.parser_expectation_result(text) == [[pytest.approx(1.0)]]
    # The result frame was acknowledged on the channel.
    assert tarnis.frames(direction="in", msg_type=4)


def test_result_keys_decode_strictly(client):
    assert client.parse_task_result('{"key":["é1","a"],"value":[0.5,0.5]}') == {"a": 0.5, "é1": 0.5}
    with pytest.raises(UnicodeDecodeError):
        client.parse_task_result(b'{"key":["\xff"],"value":[1.0]}')
    assert client.parse_prob_counts_result(['{"key":["1","0"],"value":[3,0]}']) == [
        {"0": 0, "1": 3}]
