"""The service module under careless and hostile input: an object whose constructor never ran,
NUL bytes in texts that reach a C interface, and URLs of other schemes than http and https."""

import pytest

from small_stack import on_small_stack
from tarnis_helpers import bell_pair, ts, zc


def unconstructed():
    return ts.QTarnisServiceBase.__new__(ts.QTarnisServiceBase)


METHOD_NAMES = sorted(name for name, value in vars(ts.QTarnisServiceBase).items() if not name.startswith("__"))


@pytest.mark.parametrize("name", METHOD_NAMES)
def test_every_method_of_an_unconstructed_object_raises(name):
    with pytest.raises(RuntimeError, match="^the service object has no back end$"):
        getattr(unconstructed(), name)()


# The calls that crashed the process, with arguments each form accepts.
CRASHING_CALLS = [
    ("build_task_msg", lambda o, p: o.build_task_msg([p], 1000, "any", True, True, True, [], "", 0, 0)),
    ("run", lambda o, p: o.run(p)),
    ("run list", lambda o, p: o.run([p])),
    ("async_run", lambda o, p: o.async_run(p)),
    ("run_simulator", lambda o, p: o.run_simulator(p, 100)),
    ("run_simulator qubits", lambda o, p: o.run_simulator(p, [0, 1])),
]


@pytest.mark.parametrize("name, call", CRASHING_CALLS, ids=[c[0] for c in CRASHING_CALLS])
def test_calls_that_crashed_raise(name, call):
    with pytest.raises(RuntimeError, match="no back end"):
        call(unconstructed(), bell_pair())


@pytest.mark.parametrize("call", [lambda c, p: c.run(p), lambda c, p: c.run([p]), lambda c, p: c.async_run(p),
                                  lambda c, p: c.build_task_msg([p], 1000, "any", True, True, True, [], "", 0, 0),
                                  lambda c, p: c.run_simulator(p, 100)])
def test_programs_made_by_new_alone_are_refused(client, tarnis, call):
    tarnis.clear()
    with pytest.raises(RuntimeError, match="the QProg object was never constructed"):
        call(client, zc.QProg.__new__(zc.QProg))
    assert tarnis.requests() == []


def test_methods_still_check_their_arguments_on_a_real_object(client):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        client.run(object())


# Texts handed on to a C interface, each with a NUL byte.
NUL_CALLS = [
    ("constructor url, api key", lambda t: ts.QTarnisServiceBase(t.url + "\0/x", False, "key")),
    ("constructor url, user", lambda t: ts.QTarnisServiceBase(t.url + "\0/x", False, "user", "pw")),
    ("init_config url", lambda t: ts.QTarnisServiceBase(t.url, False, "key").init_config(t.url + "\0", False)),
    ("tcp_recv ip", lambda t: ts.QTarnisServiceBase(t.url, False, "key").tcp_recv("127.0.0.1\0x", 1, "T")),
]


@pytest.mark.parametrize("name, call", NUL_CALLS, ids=[c[0] for c in NUL_CALLS])
def test_nul_bytes_are_refused(tarnis, name, call):
    with pytest.raises(ValueError, match="embedded null byte"):
        call(tarnis)


def test_nul_byte_in_a_result_path_writes_nothing(client, bell, tmp_path):
    task = client.async_run(bell)
    assert task
    with pytest.raises(ValueError, match="file_path: embedded null byte"):
        client.query_result(task, True, str(tmp_path / "x\0y"))
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("scheme", ["ftp", "file", "gopher", "dict", "ldap", "telnet", "tftp"])
def test_other_url_schemes_are_invalid_and_nothing_is_sent(tarnis, bell, capfd, scheme):
    url = tarnis.url.replace("http", scheme, 1)
    tarnis.clear()
    capfd.readouterr()
    service = ts.QTarnisServiceBase(url, True, "test-api-key")
    assert service.run(bell) == {}
    assert service.async_run(bell) == "task not execute"
    assert tarnis.requests() == []
    assert "tarnisosmachine server error:invalid url scheme" in capfd.readouterr().out


@pytest.mark.parametrize("scheme", ["HTTP", "Http"])
def test_scheme_is_read_without_regard_to_case(tarnis, bell, scheme):
    service = ts.QTarnisServiceBase(tarnis.url.replace("http", scheme, 1), False, "test-api-key")
    assert set(service.run(bell)) == {"00", "11"}


def test_deeply_nested_program_runs_from_a_thread_with_a_small_stack(client):
    # The service object copies and writes the program on the caller's thread.
    prog = zc.QProg(zc.gate("H", 0), zc.gate("CNOT", [0, 1]), zc.measure(0, 0), zc.measure(1, 1))
    for _ in range(3000):
        prog = zc.QProg(prog)
    # An error on the thread is raised again here and fails the test.
    result = on_small_stack(lambda: client.run(prog))
    assert set(result) == {"00", "11"}


NOISE_FIELDS = [("noise_model", "depolarizing"), ("single_gate_param", 0.1), ("double_gate_param", 0.2),
                ("single_p2", 0.3), ("double_p2", 0.4), ("single_pgate", 0.5), ("double_pgate", 0.6)]


@pytest.mark.parametrize("field, value", NOISE_FIELDS)
def test_noise_record_made_by_new_refuses_its_fields(field, value):
    # The record has no constructor: an object of it from __new__ holds no record, and reading or
    # writing a field of it read or overwrote raw memory.
    record = ts.TarnisNoiseParams.__new__(ts.TarnisNoiseParams)
    with pytest.raises(RuntimeError, match="never constructed"):
        getattr(record, field)
    with pytest.raises(RuntimeError, match="never constructed"):
        setattr(record, field, value)
