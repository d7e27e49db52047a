"""The circuit-model stand-in module: programs built from Python, their text, and refusals."""

import cmath
import math

import numpy as np
import pytest

import zelqor3_core as zc

H = np.array([[1, 1], [1, -1]]) / math.sqrt(2)


def rz(theta):
    return np.diag([cmath.exp(-0.5j * theta), cmath.exp(0.5j * theta)])


def test_gate_carries_targets_controls_angles_and_dagger():
    g = zc.gate("RZ", 2, [0.5], controls=[0], dagger=True)
    assert (g.name, g.targets, g.controls, g.angles, g.is_dagger) == ("RZ", [2], [0], [0.5], True)
    assert zc.gate("CNOT", [0, 1]).targets == [0, 1]
    assert g.dagger().is_dagger is False and g.control([1]).controls == [1]


def test_gate_matrices_are_the_textbook_ones():
    # Up to a global phase, so the test does not depend on the model's phase convention.
    rng = np.random.default_rng(11)
    for theta in rng.uniform(-math.pi, math.pi, 5):
        assert equal_up_to_phase(zc.gate("RZ", 0, [theta]).matrix(False), rz(theta))
        controlled = zc.gate("RZ", 1, [theta], controls=[0]).matrix(True)
        expected = np.eye(4, dtype=complex)
        expected[np.ix_([1, 3], [1, 3])] = rz(theta)  # qubit 0 is the low bit
        assert np.allclose(controlled, expected, atol=1e-12)
    assert equal_up_to_phase(zc.gate("H", 0).matrix(False), H)


def equal_up_to_phase(a, b):
    k = np.unravel_index(np.argmax(abs(b)), b.shape)
    phase = a[k] / b[k]
    return abs(abs(phase) - 1) < 1e-12 and np.allclose(a, phase * b, atol=1e-12)


@pytest.mark.parametrize("make, message", [
    (lambda: zc.gate("NOPE", 0), "unknown gate"),
    (lambda: zc.gate("ORACLE", 0), "oracle"),
    (lambda: zc.gate("H", [0, 1]), "target qubits"),
    (lambda: zc.gate("RX", 0), "angles"),
    (lambda: zc.gate("CNOT", [1, 1]), "twice"),
    (lambda: zc.gate("X", 0, controls=[0]), "twice"),
    (lambda: zc.oracle(np.eye(3), [0, 1]), "Oracle gate arg error."),
])
def test_malformed_gates_are_value_errors(make, message):
    with pytest.raises(ValueError, match=message):
        make()


def test_program_text_with_circuit_controls_dagger_oracle_branch_and_loop():
    block = zc.QCircuit()
    block << zc.gate("RY", 1, [0.25])
    block.control([3])
    prog = zc.QProg(zc.gate("H", 0), block.dagger(), zc.oracle(np.eye(4), [0, 1]))
    prog << zc.QProg.branch([([0], zc.QProg(zc.gate("X", 2))), (None, zc.QProg(zc.gate("Z", 2)))])
    prog << zc.QProg.while_loop([1], zc.QProg(zc.gate("X", 1), zc.measure(1, 1)))
    assert prog.to_ulmorair() == (
        "QINIT 4\nCREG 2\nH q[0]\nCONTROL q[3]\nDAGGER\nRY q[1],(0.25000000)\nENDDAGGER\nENDCONTROL\n"
        "ORACLE q[0],q[1]\nQIF c[0]\nX q[2]\nQELSE\nZ q[2]\nQENDIF\nQWHILE c[1]\nX q[1]\nMEASURE q[1],c[1]\n"
        "QENDWHILE\n")
    assert str(prog) == prog.to_ulmorair(8)
    assert prog.to_ulmorair(2).count("(0.25)") == 1


def test_circuit_gates_expand_controls_and_dagger():
    block = zc.QCircuit()
    block << zc.gate("S", 1) << zc.gate("RX", 1, [0.3])
    block.control([0])
    gates = block.dagger().gates()
    assert [(g.name, g.controls, g.is_dagger) for g in gates] == [("RX", [0], True), ("S", [0], True)]


@pytest.mark.parametrize("cases, message", [
    ([], "at least one case"),
    ([(None, zc.QProg())], "else"),
    ([(None, zc.QProg()), ([0], zc.QProg())], "else"),
    ([([], zc.QProg())], "classical bit"),
])
def test_malformed_branches_are_refused(cases, message):
    with pytest.raises(ValueError, match=message):
        zc.QProg.branch(cases)


def test_program_is_registered_for_other_modules():
    import tarnis_service as ts

    doc = ts.QTarnisServiceBase.run_simulator.__doc__
    assert "zelqor3_core.QProg" in doc or "Zelqor3::QProg" in doc
    # Only the circuit-model module registers it; tarnis_service holds no type of that name.
    assert not hasattr(ts, "QProg") and zc.QProg.__module__ == "zelqor3_core"
