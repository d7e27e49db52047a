"""Overload choice and argument conversion, seen in what reaches the local service."""

import json
import weakref

import pytest

from tarnis_helpers import bell_pair, ts, zc


def last_body(tarnis, path="/task/realQuantum/run"):
    bodies = [r["json"] for r in tarnis.requests(path)]
    assert bodies, f"nothing was posted to {path}"
    return bodies[-1]


# --- constructors -------------------------------------------------------------------------------

@pytest.mark.parametrize("args, kwargs", [
    ((), {}),
    (("URL",), {}),
    (("URL", True), {}),
    (("URL", True, 5), {}),
    (("URL",), {"username": "u"}),
])
def test_construction_without_usable_credentials_fits_no_form(tarnis, args, kwargs):
    args = tuple(tarnis.url if a == "URL" else a for a in args)
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        ts.QTarnisServiceBase(*args, **kwargs)


@pytest.mark.parametrize("args, kwargs, path, member", [
    (("URL", True, "key-1"), {}, "/management/tarnisosmachinelogin", ("apiKey", "key-1")),
    (("URL",), {"api_key": "key-2"}, "/management/tarnisosmachinelogin", ("apiKey", "key-2")),
    (("URL", False, "alice", "pw"), {}, "/management/login", ("username", "alice")),
    (("URL",), {"username": "bob", "password": "pw"}, "/management/login", ("username", "bob")),
])
def test_constructor_form_follows_the_arguments(tarnis, args, kwargs, path, member):
    args = tuple(tarnis.url if a == "URL" else a for a in args)
    ts.QTarnisServiceBase(*args, **kwargs)
    logins = tarnis.requests(path)
    assert len(logins) == 1
    assert logins[0]["json"][member[0]] == member[1]


SECRETS = ["pw-SECRET-1", "key-SECRET-2", "tok-SECRET-3"]


@pytest.mark.parametrize("call", [
    lambda: ts.QTarnisServiceBase("http://127.0.0.1:1", "pw-SECRET-1", "key-SECRET-2"),
    lambda: ts.QTarnisServiceBase("http://127.0.0.1:1", False, "alice", "pw-SECRET-1", "key-SECRET-2"),
    lambda: ts.QTarnisServiceBase("http://127.0.0.1:1", False, username="alice", password=["pw-SECRET-1"]),
    lambda: ts.QTarnisServiceBase("http://127.0.0.1:1", False, api_key="key-SECRET-2", log=True),
])
def test_constructor_type_error_never_shows_credentials(call):
    with pytest.raises(TypeError) as error:
        call()
    text = str(error.value)
    assert "incompatible constructor arguments" in text and "Invoked with argument types:" in text
    assert not any(secret in text for secret in SECRETS)


@pytest.mark.parametrize("method, args, kwargs", [
    ("get_token", ('{"token":"tok-SECRET-3"}', 1), {}),
    ("get_token", (), {"reply": "tok-SECRET-3"}),
    ("build_init_msg", ("key-SECRET-2", "extra"), {}),
    ("build_init_msg", (), {"key": "key-SECRET-2"}),
])
def test_token_and_key_methods_hide_their_arguments(dead_client, method, args, kwargs):
    with pytest.raises(TypeError) as error:
        getattr(dead_client, method)(*args, **kwargs)
    text = str(error.value)
    assert f"{method}(): incompatible function arguments" in text
    assert not any(secret in text for secret in SECRETS)


def test_hidden_methods_still_work(dead_client):
    assert dead_client.build_init_msg(api_key="k") == '{"apiKey":"k"}'
    assert isinstance(dead_client.get_token(rep_json="{}"), ts.ErrorCode)


# --- overload choice ----------------------------------------------------------------------------

def test_run_form_follows_the_first_argument(client, tarnis, bell):
    ir = bell.to_ulmorair()
    assert client.run(bell) == {"00": 0.5, "11": 0.5}
    assert client.run(ir) == {"00": 0.5, "11": 0.5}
    assert client.run([bell, bell]) == [{"00": 0.5, "11": 0.5}] * 2
    assert client.run([ir]) == [{"00": 0.5, "11": 0.5}]
    # A list of programs with a text is the configuration form, by position or by name.
    for reply in (client.run([bell], '{"ChipID": 72}'), client.run([bell], config_str='{"ChipID": 72}')):
        assert json.loads(reply)["taskResult"] == ['{"key":["00","11"],"value":[0.5,0.5]}']
    assert last_body(tarnis)["ChipID"] == "72"


def test_empty_list_takes_the_first_list_form(client, tarnis):
    assert client.run([]) == []
    assert client.real_chip_measure_prob_count([]) == []
    assert isinstance(client.async_run([]), str)


def test_count_options_have_no_amend(client, bell):
    with pytest.raises(TypeError):
        client.real_chip_measure_prob_count(bell, is_amend=False)


def test_run_simulator_form_follows_the_second_argument(client, tarnis, bell):
    assert client.run_simulator(bell, 100) == {"00": 0.5, "11": 0.5}
    assert client.run_simulator(bell, [1]) == {"0": 0.5, "1": 0.5}
    bodies = [r["json"] for r in tarnis.requests("/task/run")]
    assert len(bodies) == 2


def test_query_result_with_is_save_takes_the_saving_form(client, bell, tmp_path, monkeypatch, capfd):
    task = client.async_run(bell)
    client.get_measure_result(task)
    monkeypatch.chdir(tmp_path)
    capfd.readouterr()
    client.query_result(task, True)  # file_path "" : the current folder
    assert "task result is saved in file: " in capfd.readouterr().out
    assert len(list(tmp_path.glob("*.json"))) == 1


def test_query_compile_prog_defaults_to_without_compensate(client, bell):
    task = client.async_run(bell)
    client.get_measure_result(task)
    first, second, prog = client.query_compile_prog(task)
    assert (first, second) == ("", "")
    assert prog.endswith("// without compensation\n")
    assert not client.query_compile_prog(task, False)[2].endswith("// without compensation\n")


def test_missing_argument_without_default(client):
    with pytest.raises(TypeError):
        client.noise_learning()


# --- conversions --------------------------------------------------------------------------------

def test_flags_convert_in_the_second_pass(client, tarnis, bell):
    # 1, 0, 1 fit no form without conversion; the second pass takes them as booleans, None as False.
    client.run(bell, 100, "any_quantum_chip", 1, 0, 1)
    conf = last_body(tarnis)["Configuration"]
    assert (conf["amendFlag"], conf["mappingFlag"], conf["circuitOptimization"]) == (True, False, True)
    client.run(bell, is_mapping=None)
    assert last_body(tarnis)["Configuration"]["mappingFlag"] is False


def test_true_as_shot_is_one_shot_and_a_float_is_refused(client, tarnis, bell):
    client.run(bell, True)
    assert last_body(tarnis)["Configuration"]["shot"] == 1
    with pytest.raises(TypeError):
        client.run(bell, 100.0)


@pytest.mark.parametrize("block, accepted", [
    ([0, 2**32 - 1], True),
    ((3, 4), True),
    (range(2), True),
    ([-1], False),
    ([2**32], False),
    ("12", False),
])
def test_specified_block_elements_are_unsigned_32_bit(client, tarnis, bell, block, accepted):
    if accepted:
        client.async_run(bell, specified_block=block)
        assert last_body(tarnis)["Configuration"]["specified_block"] == list(block)
    else:
        with pytest.raises(TypeError):
            client.async_run(bell, specified_block=block)


@pytest.mark.parametrize("port", [-1, 65536, 1.5])
def test_tcp_recv_port_is_16_bit(dead_client, port):
    with pytest.raises(TypeError):
        dead_client.tcp_recv("127.0.0.1", port, "task")


@pytest.mark.parametrize("prog", [None, [bell_pair(), None], [bell_pair(), 3], "not a program".encode(), object()])
def test_non_programs_are_refused(client, tarnis, prog):
    with pytest.raises(TypeError):
        client.run_simulator(prog, 10)
    with pytest.raises(TypeError):
        client.build_task_msg(prog, 1, "c", True, True, True, [], "", 0, 0)
    assert tarnis.requests() == []


def test_bytes_pass_as_text(client, tarnis, bell):
    ir = bell.to_ulmorair()
    assert client.run(ir.encode()) == {"00": 0.5, "11": 0.5}
    assert client.run([ir, ir.encode()]) == [{"00": 0.5, "11": 0.5}] * 2


@pytest.mark.parametrize("call, message", [
    (lambda c, p: c.run(p, -1), "shot"),
    (lambda c, p: c.run([p], point_lable=-2), "point_lable"),
    (lambda c, p: c.async_run(p, shot=-2**31), "shot"),
    (lambda c, p: c.real_chip_measure_prob_count(p, -5), "shot"),
    (lambda c, p: c.run_simulator(p, -1), "shot"),
    (lambda c, p: c.build_task_msg([p], 10, "c", True, True, True, [], "", 0, -1), "priority"),
    (lambda c, p: c.build_task_proto_msg(10, "c", True, True, True, [], "", -3, 0), "point_lable"),
    (lambda c, p: c.run_simulator(p, [0, 2**32]), "qubit"),
    (lambda c, p: c.run_simulator(p, [2**64 - 1]), "qubit"),
    (lambda c, p: c.run([p], '{"ChipID": 1, "shot": -5}'), "shot"),
    (lambda c, p: c.async_run([p], '{"ChipID": 1, "PointLabel": -2}'), "PointLabel"),
])
def test_values_that_would_wrap_are_refused(client, tarnis, bell, call, message):
    with pytest.raises(ValueError, match=message):
        call(client, bell)
    assert tarnis.requests() == []


def test_negative_qubit_does_not_convert(client, bell):
    with pytest.raises(TypeError):
        client.run_simulator(bell, [-1])


def test_init_config_leaves_the_callers_text_alone(tarnis, tmp_path, monkeypatch):
    sysinfo = tmp_path / "sysinfo"
    sysinfo.write_text(f"  {tarnis.url} second-word\n")
    monkeypatch.setenv("TARNIS_SYSINFO_PATH", str(sysinfo))
    url = "http://127.0.0.1:1"
    service = ts.QTarnisServiceBase(url, False, "k")
    service.init_config(url, False)
    assert url == "http://127.0.0.1:1"
    # The word from the file took the URL's place: the service answers (no login after init_config,
    # but the local service does not ask for a token by default).
    assert service.run(bell_pair()) == {"00": 0.5, "11": 0.5}


def test_program_objects_are_not_changed_by_a_call(client):
    prog = zc.QProg(zc.gate("H", 0), zc.measure(0, 0))
    before = (prog.name, prog.to_ulmorair(), len(prog))
    client.run([prog, prog])
    client.run(prog)
    assert (prog.name, prog.to_ulmorair(), len(prog)) == before


def test_python_subclass_constructs_through_either_form(tarnis):
    class Mine(ts.QTarnisServiceBase):
        def __init__(self, url):
            super().__init__(url, username="alice", password="pw")

    assert Mine(tarnis.url).run(bell_pair()) == {"00": 0.5, "11": 0.5}

    class Forgetful(ts.QTarnisServiceBase):
        def __init__(self):
            pass

    with pytest.raises(TypeError, match="__init__\\(\\) must be called"):
        Forgetful()


def test_service_object_lives_exactly_as_long_as_its_python_object(tarnis, bell):
    service = ts.QTarnisServiceBase(tarnis.url, False, "k")
    ref = weakref.ref(service)
    del service
    assert ref() is None
    # A temporary dropped while its call's exception propagates does not swallow the exception.
    with pytest.raises(ValueError, match="qubit"):
        ts.QTarnisServiceBase(tarnis.url, False, "k").run_simulator(bell, [2**40])
    with pytest.raises(RuntimeError, match="full_amplitude"):
        tarnis.configure(task_errCode=24, task_errInfo="cluster down", task_states=["4"])
        ts.QTarnisServiceBase(tarnis.url, False, "k").run_simulator(bell, 10)
