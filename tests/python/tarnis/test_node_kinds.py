"""Programs holding Kraus nodes and the gate types from BARRIER up, built in Python and run end
to end against the local service."""

import math

import numpy as np
import pytest

from tarnis_helpers import ts, zc

BIT_FLIP = [math.sqrt(0.9) * np.eye(2), math.sqrt(0.1) * np.array([[0, 1], [1, 0]])]


def marked_bell():
    prog = zc.QProg(zc.gate("H", 0), zc.kraus([0], BIT_FLIP), zc.gate("BARRIER", [0, 1]))
    prog << zc.gate("CNOT", [0, 1]) << zc.gate("ECHO", 1) << zc.gate("IDLE", 0)
    prog << zc.measure(0, 0) << zc.measure(1, 1)
    return prog


TEXT = ("QINIT 2\nCREG 2\nH q[0]\n// Karus\nBARRIER q[0],q[1]\nCNOT q[0],q[1]\nECHO q[1]\nIDLE q[0]\n"
        "MEASURE q[0],c[0]\nMEASURE q[1],c[1]\n")
WARNING = "Warrning: \n\t<Code Pos> QProg\n\t<Note> The QProg Node is Karus, it will not be show\n"


@pytest.mark.parametrize("form", ["program", "list"])
def test_kraus_and_barrier_program_runs(client, tarnis, capfd, form):
    prog = marked_bell()
    capfd.readouterr()
    result = client.run(prog) if form == "program" else client.run([prog])[0]
    assert set(result) == {"00", "11"} and sum(result.values()) == pytest.approx(1.0)
    body = tarnis.requests("/task/realQuantum/run")[-1]["json"]
    assert body["QProg"] == [TEXT]
    assert WARNING in capfd.readouterr().err


def test_kraus_and_barrier_program_runs_asynchronously(client, tarnis):
    task = client.async_run(marked_bell())
    assert task
    results, code, _ = client.get_measure_result(task)
    assert code == ts.NO_ERROR_FOUND and set(results[0]) == {"00", "11"}
    assert tarnis.requests("/task/realQuantum/run")[-1]["json"]["QProg"] == [TEXT]
