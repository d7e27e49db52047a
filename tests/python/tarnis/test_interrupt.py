"""Ctrl-C during every kind of wait raises KeyboardInterrupt promptly, with the real timings.

Each case runs a fresh interpreter (default timings: retries 3 s apart, getters every 2 s, a
3000 ms receive time-out) that starts one waiting call; SIGINT is sent once it is waiting.

A child inherits an ignored SIGINT from whoever started the suite (nohup, a background job of a
non-interactive shell, some CI runners), and Python then leaves it ignored. Each child therefore
takes Ctrl-C as an interpreter in a terminal does before it runs anything else.
"""

import os
import signal
import subprocess
import sys
import time

import pytest

from tarnis_helpers import ts

AS_IN_A_TERMINAL = "import signal; signal.signal(signal.SIGINT, signal.default_int_handler)\n"

CHILD = AS_IN_A_TERMINAL + r"""
import sys, time
import zelqor3_core as zc
import tarnis_service as ts
url, case = sys.argv[1], sys.argv[2]
prog = zc.QProg(zc.gate("H", 0), zc.measure(0, 0))
params = '{"ir": "QINIT 1\\nCREG 1\\nH q[0]\\nMEASURE q[0],c[0]", "expectations": ["Z0"], "qem_method": 1}'
service = None if case == "login" else ts.QTarnisServiceBase(url, False, "k")
calls = {
    "login": lambda: ts.QTarnisServiceBase(url, False, "k"),
    "retries": lambda: service.run(prog),
    "tcp receive": lambda: service.run(prog),
    "polling": lambda: service.run(prog),
    "getter": lambda: service.get_measure_result(service.async_run(prog)),
    "tcp_recv": lambda: service.tcp_recv("127.0.0.1", int(url.rsplit(":", 1)[1]), "NO-TASK"),
    "slow reply": lambda: service.query_result("SOME-TASK"),
    "em retries": lambda: service.em_compute(params),
    "noise retries": lambda: service.noise_learning(params),
    "expectation polling": lambda: service.real_chip_expectation(prog, "Z0"),
    "simulator retries": lambda: service.run_simulator(prog, 10),
    "compiled program": lambda: service.query_compile_prog("SOME-TASK"),
}
print("WAITING", flush=True)
try:
    calls[case]()
except KeyboardInterrupt:
    print("INTERRUPTED", flush=True)
    sys.exit(3)
print("RETURNED", flush=True)
"""

CASES = {
    "login": {"http": {"/management/tarnisosmachinelogin": {"fail_first": 1000}}},
    "retries": {"http": {"/task/realQuantum/run": {"fail_first": 1000}}},
    "tcp receive": {"tcp": {"mode": "silence"}, "task_states": ["2"]},
    "polling": {"tcp": {"listener": False}, "task_states": ["2"]},
    "getter": {"task_states": ["2"]},
    "tcp_recv": {"tcp": {"mode": "silence"}},
    "slow reply": {"http": {"/task/realQuantum/query": {"delay": 60}}},
    "em retries": {"http": {"/task/realQuantum/em_compute": {"fail_first": 1000}}},
    "noise retries": {"http": {"/task/realQuantum/noise_learning": {"fail_first": 1000}}},
    "expectation polling": {"tcp": {"listener": False}, "task_states": ["2"]},
    "simulator retries": {"http": {"/task/run": {"fail_first": 1000}}},
    "compiled program": {"http": {"/management/query/taskinfo": {"fail_first": 1000}}},
}


def start_child(args, env, sigint_ignored):
    """Starts a child interpreter; with sigint_ignored it inherits an ignored SIGINT, as under nohup."""
    previous = signal.signal(signal.SIGINT, signal.SIG_IGN) if sigint_ignored else None
    try:
        return subprocess.Popen([sys.executable, "-c", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, env=env)
    finally:
        if sigint_ignored:
            signal.signal(signal.SIGINT, previous)


# Every case as the suite was started, and one whatever the suite was started with: SIGINT ignored.
@pytest.mark.parametrize("case, sigint_ignored", [(case, False) for case in CASES] + [("polling", True)])
def test_ctrl_c_ends_the_wait(tarnis, case, sigint_ignored):
    tarnis.configure(CASES[case])
    env = dict(os.environ)
    env.pop("TARNIS_SERVICE_TIMINGS", None)
    child = start_child([CHILD, tarnis.url, case], env, sigint_ignored)
    try:
        assert child.stdout.readline() == "WAITING\n"
        time.sleep(1.5)  # well inside the wait
        assert child.poll() is None, child.communicate()
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=10)
        elapsed = time.monotonic() - sent
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert (child.returncode, out) == (3, "INTERRUPTED\n"), err
    assert elapsed < 2.0


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGABRT, signal.SIGSEGV])
def test_fatal_signals_keep_their_meaning(tarnis, signum):
    # A service object must not take over the process's signals: a crash stays a crash.
    code = (AS_IN_A_TERMINAL + f"import os, signal, tarnis_service as ts\n"
            f"s = ts.QTarnisServiceBase({tarnis.url!r}, False, 'k')\n"
            f"assert signal.getsignal(signal.SIGINT) is signal.default_int_handler\n"
            f"os.kill(os.getpid(), {int(signum)})\n")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONFAULTHANDLER"}
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=60)
    assert result.returncode == -signum, result.stderr


class Alarm(Exception):
    pass


@pytest.fixture
def alarm_raises():
    def raise_alarm(*_):
        raise Alarm("alarm")

    previous = signal.signal(signal.SIGALRM, raise_alarm)
    yield
    signal.setitimer(signal.ITIMER_REAL, 0)
    signal.signal(signal.SIGALRM, previous)


@pytest.mark.parametrize("wait", ["polling", "getter"])
def test_signal_handler_exception_ends_the_wait_and_the_object_stays_usable(client, tarnis, bell, alarm_raises,
                                                                           wait):
    # What the handler raised is what the caller sees, not a KeyboardInterrupt of our own.
    calls = {"polling": lambda: client.run(bell),
             "getter": lambda: client.get_measure_result(client.async_run(bell))}
    tarnis.configure({"tcp": {"listener": False}, "task_states": ["2"]})
    signal.setitimer(signal.ITIMER_REAL, 0.3)
    with pytest.raises(Alarm):
        calls[wait]()
    tarnis.reset()
    assert client.run(bell) == {"00": 0.5, "11": 0.5}
    assert client.get_measure_result(client.async_run(bell))[:2] == [[{"00": 0.5, "11": 0.5}], ts.NO_ERROR_FOUND]
