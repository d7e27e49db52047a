"""The Tarnis client end to end: build three programs, run them every way, print the results.

    python examples/demo.py URL [API_KEY] [--log]

It works against any Tarnis service (http://host:port, or https with a certificate the system
trusts); --log switches the service log on, which shows why a call failed. scripts/demo starts the
project's local Tarnis service and runs this against it. The programs are built with zelqor3_core,
the circuit-model module; tarnis_service accepts them as they are.

The exit status is 0 when every call gave a result, 1 when the service could not be reached or a
call returned no result.
"""

import math
import socket
import sys
import urllib.parse

import zelqor3_core as zc
import tarnis_service as ts


def bell_pair():
    """|00> + |11>: the two outcomes "00" and "11", half the time each."""
    return zc.QProg(zc.gate("H", 0), zc.gate("CNOT", [0, 1]), zc.measure(0, 0), zc.measure(1, 1))


def ghz(qubits):
    """|0...0> + |1...1> on `qubits` qubits, built as one circuit."""
    circuit = zc.QCircuit()
    circuit << zc.gate("H", 0)
    for q in range(1, qubits):
        circuit << zc.gate("CNOT", [q - 1, q])
    prog = zc.QProg(circuit)
    for q in range(qubits):
        prog << zc.measure(q, q)
    return prog


def controlled_dagger():
    """A rotation block controlled by qubit 0 and inverted as a whole.

    Half the time qubit 0 stays 0 and nothing else happens ("00"); otherwise the inverted block
    turns qubit 1 into an even superposition ("01" and "11", a quarter each).
    """
    block = zc.QCircuit()
    block << zc.gate("RY", 1, [math.pi / 2]) << zc.gate("RZ", 1, [0.3])
    block.control([0])
    prog = zc.QProg(zc.gate("H", 0), block.dagger(), zc.measure(0, 0), zc.measure(1, 1))
    return prog


def printable_url(url):
    """The URL as it may be printed: a user name and password in it become ***."""
    parts = urllib.parse.urlsplit(url)
    if "@" not in parts.netloc:
        return url
    return urllib.parse.urlunsplit(parts._replace(netloc="***@" + parts.netloc.rsplit("@", 1)[1]))


def why_unreachable(url, timeout=5.0):
    """None when something accepts connections at the URL's host and port, else the reason."""
    try:
        parts = urllib.parse.urlsplit(url)
        host, port = parts.hostname, parts.port
    except ValueError as exc:
        return f"the URL cannot be read: {exc}"
    if not host or port is None:
        return "the URL names no host and port (the form is http://host:port)"
    try:
        socket.create_connection((host, port), timeout=timeout).close()
    except OSError as exc:
        return exc.strerror or str(exc)
    return None


class Demo:
    """Runs the calls and keeps count of those that returned no result."""

    def __init__(self, service):
        self.service = service
        self.calls = 0
        self.failed = []

    def show(self, title, call):
        """Prints what call() returned; an empty result (the client's sign of a failed call) or an
        exception is said to be one."""
        self.calls += 1
        try:
            value = call()
        except RuntimeError as exc:
            value, problem = None, f"raised: {exc}"
        else:
            problem = None if value else "returned no result"
        print(f"{title}:")
        if problem:
            self.failed.append(title)
            print(f"    no result: the call {problem}")
            return None
        for key, number in value.items():
            shown = f"{number:.4f}" if isinstance(number, float) else str(number)
            print(f"    {key}  {shown}")
        return value


def main(argv):
    log = "--log" in argv
    args = [a for a in argv if a != "--log"]
    url = args[0] if args else "http://127.0.0.1:8081"
    api_key = args[1] if len(args) > 1 else "demo-api-key"
    shown_url = printable_url(url)

    problem = why_unreachable(url)
    if problem:
        print(f"demo: the Tarnis service at {shown_url} cannot be reached ({problem}); nothing was run.")
        return 1
    service = ts.QTarnisServiceBase(url, log, api_key)
    print(f"demo: tarnis_service {service.output_version()}, talking to the Tarnis service at {shown_url}")
    demo = Demo(service)

    programs = {"Bell pair": bell_pair(), "GHZ state on 3 qubits": ghz(3),
                "controlled, daggered block": controlled_dagger()}
    for name, prog in programs.items():
        print(f"\n=== {name}\n{prog.to_ulmorair()}")

    print("=== synchronous runs")
    for name, prog in programs.items():
        demo.show(f"run: {name} (probabilities)", lambda prog=prog: service.run(prog))
    demo.show("real_chip_measure_prob_count: Bell pair, 1000 shots",
              lambda: service.real_chip_measure_prob_count(programs["Bell pair"], shot=1000))

    print("\n=== asynchronous run")
    task_id = service.async_run(programs["GHZ state on 3 qubits"], shot=2000, describe="demo GHZ")
    if task_id:
        print(f"task id: {task_id}")
        results, code, error_text = service.get_measure_result(task_id)
        print()
        demo.show(f"get_measure_result ({code.name})", lambda: results[0] if results else {})
        if error_text:
            print(f"    error: {error_text}")
    else:
        demo.calls += 1
        demo.failed.append("async_run")
        print("async_run: no result: the service gave no task id")

    print("\n=== cluster simulator")
    demo.show("run_simulator: controlled, daggered block, 1000 shots",
              lambda: service.run_simulator(programs["controlled, daggered block"], 1000))
    demo.show("run_simulator: GHZ state, qubits [0, 2] only",
              lambda: service.run_simulator(programs["GHZ state on 3 qubits"], [0, 2]))

    print()
    if demo.failed:
        hint = "" if log else " (run with --log to see why)"
        print(f"demo: finished; {len(demo.failed)} of {demo.calls} calls returned no result{hint}.")
        return 1
    print(f"demo: finished; all {demo.calls} calls returned a result.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
