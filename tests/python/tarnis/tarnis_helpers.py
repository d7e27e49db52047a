"""Helpers of the tarnis_service tests (imported by conftest.py and the tests).

The client's waits (retries 3 s apart, polling every second, getters every 2 s, ...) are
shortened for the whole test session through the environment variable TARNIS_SERVICE_TIMINGS,
which tarnis_service reads once at import: "name=milliseconds,..." with the field names of
QTarnisOS::ServiceTimings (post_attempts, handover_lookups and state_query_failures are counts).
Tests that need the real defaults run a fresh interpreter without it (run_python).
"""

import os
import subprocess
import sys

FAST_TIMINGS = ("post_retry_interval=20,poll_interval=20,handover_interval=20,getter_poll_interval=20,"
                "heart_beat_interval=100,tcp_receive_timeout=500")
os.environ["TARNIS_SERVICE_TIMINGS"] = FAST_TIMINGS
# A machine with /etc/statetab.d/sysinfo would otherwise send every test to the URL in it.
os.environ["TARNIS_SYSINFO_PATH"] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "no-such-sysinfo")

# The circuit-model module first, so that signatures name its program type.
import zelqor3_core as zc  # noqa: E402
import tarnis_service as ts  # noqa: E402,F401

CLOSED_URL = "http://127.0.0.1:1"


def bell_pair():
    return zc.QProg(zc.gate("H", 0), zc.gate("CNOT", [0, 1]), zc.measure(0, 0), zc.measure(1, 1))


def ghz(qubits):
    prog = zc.QProg(zc.gate("H", 0))
    for q in range(1, qubits):
        prog << zc.gate("CNOT", [q - 1, q])
    for q in range(qubits):
        prog << zc.measure(q, q)
    return prog


def run_python(code, env_extra=None, timeout=60):
    """Runs code in a fresh interpreter, with the default timings unless env_extra sets them."""
    env = dict(os.environ)
    env.pop("TARNIS_SERVICE_TIMINGS", None)
    env.update(env_extra or {})
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=timeout)
