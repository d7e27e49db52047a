"""The Tarnis client end to end: build three programs, run them every way, print the results.

    python examples/demo.py http://127.0.0.1:PORT [API_KEY]

scripts/demo starts the project's local Tarnis service and runs this against it. The programs are
built with zelqor3_core, the circuit-model module; tarnis_service accepts them as they are.
"""

import math
import sys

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


def show(title, value):
    print(f"{title}:")
    if isinstance(value, dict):
        for key, number in value.items():
            shown = f"{number:.4f}" if isinstance(number, float) else str(number)
            print(f"    {key}  {shown}")
    else:
        print(f"    {value}")


def main():
    url = sys.argv[1] if len(sys.argv) > 1 else "http://127.0.0.1:8081"
    api_key = sys.argv[2] if len(sys.argv) > 2 else "demo-api-key"
    service = ts.QTarnisServiceBase(url, False, api_key)
    print(service.output_version(), "at", url)

    programs = {"Bell pair": bell_pair(), "GHZ state on 3 qubits": ghz(3),
                "controlled, daggered block": controlled_dagger()}
    for name, prog in programs.items():
        print(f"\n=== {name}\n{prog.to_ulmorair()}")

    print("=== synchronous runs")
    for name, prog in programs.items():
        show(f"run: {name} (probabilities)", service.run(prog))
    show("real_chip_measure_prob_count: Bell pair, 1000 shots",
         service.real_chip_measure_prob_count(programs["Bell pair"], shot=1000))

    print("\n=== asynchronous run")
    task_id = service.async_run(programs["GHZ state on 3 qubits"], shot=2000, describe="demo GHZ")
    print(f"task id: {task_id}")
    results, code, error_text = service.get_measure_result(task_id)
    print()
    show(f"get_measure_result ({code.name})", results[0] if results else {})
    if error_text:
        print(f"    error: {error_text}")

    print("\n=== cluster simulator")
    show("run_simulator: controlled, daggered block, 1000 shots",
         service.run_simulator(programs["controlled, daggered block"], 1000))
    show("run_simulator: GHZ state, qubits [0, 2] only",
         service.run_simulator(programs["GHZ state on 3 qubits"], [0, 2]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
