"""Timings of the Python module against the local Tarnis service.

    .venv/bin/python bench/python_service_bench.py [--repeat N]

1. One synchronous `run` with a list of 100 programs of 20 qubits (GHZ states), end to end:
   UlmoraIR writing, the post, the service's simulation, the result channel, parsing, the dicts.
2. 1,000 `async_run` submissions, one after another.
3. A result of 1,048,576 outcomes (all 20 qubits in superposition) turned into a Python dict by
   `parse_task_result`, beside Python's json module doing the same from the raw payload; and the
   same result fetched end to end with `run`.

Runs with the service's real timings; prints the median of --repeat runs of each figure but the
first, which runs once.
"""

import argparse
import contextlib
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

import zelqor3_core as zc  # noqa: E402
import tarnis_service as ts  # noqa: E402
from tarnis_local.control import ServiceProcess  # noqa: E402

QUBITS = 20


def ghz(qubits):
    prog = zc.QProg(zc.gate("H", 0))
    for q in range(1, qubits):
        prog << zc.gate("CNOT", [q - 1, q])
    for q in range(qubits):
        prog << zc.measure(q, q)
    return prog


def uniform(qubits):
    prog = zc.QProg()
    for q in range(qubits):
        prog << zc.gate("H", q)
    for q in range(qubits):
        prog << zc.measure(q, q)
    return prog


def timed(fn, repeat):
    times, result = [], None
    for _ in range(repeat):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


@contextlib.contextmanager
def quiet_stdout():
    sys.stdout.flush()
    devnull = os.open(os.devnull, os.O_WRONLY)
    saved = os.dup(1)
    os.dup2(devnull, 1)
    try:
        yield
    finally:
        os.dup2(saved, 1)
        os.close(saved)
        os.close(devnull)


def json_dict(payload):
    parsed = json.loads(payload)
    return dict(zip(parsed["key"], parsed["value"]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()

    service_process = ServiceProcess()
    try:
        client = ts.QTarnisServiceBase(service_process.url, False, "bench-key")

        progs = [ghz(QUBITS) for _ in range(100)]
        # Mostly the local service's own simulation: one run is enough to see it.
        seconds, results = timed(lambda: client.run(progs), 1)
        assert len(results) == 100 and all(r == {"0" * QUBITS: 0.5, "1" * QUBITS: 0.5} for r in results)
        print(f"run, 100 programs of {QUBITS} qubits:        {seconds * 1e3:9.1f} ms")

        prog = ghz(4)
        seconds, _ = timed(lambda: [client.async_run(prog) for _ in range(1000)], args.repeat)
        # seconds for 1000 submissions is milliseconds for one
        print(f"async_run x 1000:                       {seconds * 1e3:9.1f} ms ({seconds:.3f} ms each)")

        big = uniform(QUBITS)
        task = client.async_run(big, is_prob_counts=False)
        with quiet_stdout():  # the getter and the query print state blocks and time reports
            values, code, _ = client.get_measure_result(task)
            payload = client.query_result(task)[1][0]
        assert code == ts.NO_ERROR_FOUND
        print(f"result of {len(values[0]):,} outcomes, payload {len(payload) / 1e6:.1f} MB")
        ours, d1 = timed(lambda: client.parse_task_result(payload), args.repeat)
        theirs, d2 = timed(lambda: json_dict(payload), args.repeat)
        assert len(d1) == len(d2) == 2 ** QUBITS and d1 == d2
        print(f"  parse_task_result -> dict:            {ours * 1e3:9.1f} ms")
        print(f"  json.loads + dict(zip(...)):           {theirs * 1e3:9.1f} ms   (ratio {ours / theirs:.2f})")
        seconds, result = timed(lambda: client.run(big), args.repeat)
        assert len(result) == 2 ** QUBITS
        print(f"  run, end to end:                      {seconds * 1e3:9.1f} ms")
    finally:
        service_process.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
