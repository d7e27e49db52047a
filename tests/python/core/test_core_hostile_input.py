"""The stand-in module under careless and hostile input: deep nesting, and the checks it makes
the same way wherever a gate, an oracle, a Kraus node or a control list is built."""

import math

import numpy as np
import pytest

import zelqor3_core as zc
from small_stack import on_small_stack


def test_deeply_nested_program_is_written_copied_and_freed_on_a_small_stack():
    # 6,000 wrappings crashed the writer on a 1 MiB stack; this stack is a quarter of that.
    prog = zc.QProg(zc.gate("H", 0), zc.measure(0, 0))
    for _ in range(6000):
        prog = zc.QProg(prog)
    text = on_small_stack(lambda: str(prog))
    assert text == "QINIT 1\nCREG 1\nH q[0]\nMEASURE q[0],c[0]\n"
    # Copying (another wrapping) and freeing the old program also walk all levels.
    on_small_stack(lambda: zc.QProg(prog).to_ulmorair(2))
    del prog


def test_deeply_nested_circuit_expands_and_takes_controls_on_a_small_stack():
    circuit = zc.QCircuit()
    circuit << zc.gate("RX", 0, [0.5])
    for _ in range(3000):
        outer = zc.QCircuit()
        outer << circuit.dagger()
        circuit = outer

    def walk():
        gates = circuit.gates()
        circuit.control([7])
        return gates, circuit.gates(), circuit.dagger().gates()

    plain, controlled, inverted = on_small_stack(walk)
    assert [(g.name, g.controls, g.is_dagger) for g in plain] == [("RX", [], False)]
    assert [(g.controls, g.is_dagger) for g in controlled] == [([7], False)]
    assert [(g.controls, g.is_dagger) for g in inverted] == [([7], True)]


def test_long_control_list_on_a_circuit():
    controls = list(range(1, 1_000_001))
    circuit = zc.QCircuit()
    circuit << zc.gate("H", 0)
    circuit.control(controls)
    assert circuit.gates()[0].controls == controls


# Gate, angles: one check of the angle count (exact) for every gate type.
ANGLE_CASES = [
    ("RX", [], "takes 1, 0 given"),
    ("RX", [1.0, 2.0], "takes 1, 2 given"),
    ("RX", [1.0, 2.0, 3.0], "takes 1, 3 given"),
    ("H", [0.1], "takes 0, 1 given"),
    ("U3", [0.1, 0.2], "takes 3, 2 given"),
    ("U3", [0.1, 0.2, 0.3, 0.4], "takes 3, 4 given"),
    ("BARRIER", [0.1], "takes 0, 1 given"),
    ("RZ", [math.nan], "finite"),
    ("RZ", [math.inf], "finite"),
]


@pytest.mark.parametrize("name, angles, message", ANGLE_CASES)
def test_gate_takes_exactly_its_angles(name, angles, message):
    with pytest.raises(ValueError, match=message):
        zc.gate(name, 0, angles)


def test_gates_with_the_right_angles_are_built():
    assert zc.gate("U3", 0, [0.1, 0.2, 0.3]).angles == [0.1, 0.2, 0.3]
    assert zc.gate("CU", [0, 1], [0.1, 0.2, 0.3, 0.4]).targets == [0, 1]
    assert zc.gate("MS", [0, 1]).angles == []


# The same check of qubits for gate(..., controls=...) and QGate.control.
CONTROL_CASES = [
    ("control equal to the target, gate()", lambda: zc.gate("H", 0, controls=[0]), 0),
    ("control equal to the target, control()", lambda: zc.gate("H", 0).control([0]), 0),
    ("control equal to a second target", lambda: zc.gate("CNOT", [0, 1]).control([1]), 1),
    ("duplicate controls, gate()", lambda: zc.gate("H", 0, controls=[2, 2]), 2),
    ("duplicate controls, control()", lambda: zc.gate("H", 0).control([2, 2]), 2),
    ("duplicate targets", lambda: zc.gate("CNOT", [3, 3]), 3),
    ("duplicate circuit controls", lambda: zc.QCircuit().control([4, 4]), 4),
]


@pytest.mark.parametrize("case, make, qubit", CONTROL_CASES, ids=[c[0] for c in CONTROL_CASES])
def test_qubits_twice_are_refused_the_same_way(case, make, qubit):
    with pytest.raises(ValueError, match=f"qubit {qubit} appears twice"):
        make()


def test_control_keeps_the_gate_and_sets_the_controls():
    g = zc.gate("H", 0, controls=[5])
    assert g.control([1, 2]).controls == [1, 2] and g.controls == [5]


def random_unitary(n, seed):
    rng = np.random.default_rng(seed)
    q, r = np.linalg.qr(rng.normal(size=(n, n)) + 1j * rng.normal(size=(n, n)))
    return q * (np.diag(r) / abs(np.diag(r)))


# Matrix, qubits, message: every refusal of oracle().
ORACLE_REFUSALS = [
    ("empty qubit list", np.eye(1), [], "at least one qubit"),
    ("duplicate qubits", np.eye(4), [0, 0], "qubit 0 appears twice"),
    ("NaN", np.full((2, 2), math.nan), [0], "finite"),
    ("infinity", np.array([[math.inf, 0], [0, 1]]), [0], "finite"),
    ("not unitary", 2 * np.eye(2), [0], "not unitary"),
    ("slightly not unitary", np.eye(2) * (1 + 1e-6), [0], "not unitary"),
    ("strings", np.array([["1", "0"], ["0", "1"]]), [0], "must hold numbers"),
    ("objects", np.array([[1, None], [0, 1]], dtype=object), [0], "must hold numbers"),
    ("booleans", np.eye(2, dtype=bool), [0], "must hold numbers"),
    ("three dimensions", np.zeros((2, 2, 2)), [0], "two-dimensional"),
    ("wrong size", np.eye(3), [0, 1], "Oracle gate arg error."),
]


@pytest.mark.parametrize("case, matrix, qubits, message", ORACLE_REFUSALS, ids=[c[0] for c in ORACLE_REFUSALS])
def test_oracle_refuses(case, matrix, qubits, message):
    with pytest.raises(ValueError, match=message):
        zc.oracle(matrix, qubits)


def test_oracle_takes_unitaries_within_the_tolerance():
    u = random_unitary(4, 3)
    assert np.allclose(zc.oracle(u, [2, 0]).matrix(False), u)
    nearly = np.eye(2) + 1e-12
    assert zc.oracle(nearly, [1]).name == "ORACLE"
    assert zc.oracle([[0, 1], [1, 0]], [0]).targets == [0]


BIT_FLIP = [math.sqrt(0.9) * np.eye(2), math.sqrt(0.1) * np.array([[0, 1], [1, 0]])]

KRAUS_REFUSALS = [
    ("no qubits", [], BIT_FLIP, "at least one qubit"),
    ("duplicate qubits", [1, 1], [np.eye(4)], "qubit 1 appears twice"),
    ("no operators", [0], [], "at least one operator"),
    ("wrong size", [0, 1], BIT_FLIP, "4 by 4"),
    ("not complete", [0], [np.eye(2), np.eye(2)], "not complete"),
    ("NaN", [0], [np.full((2, 2), math.nan)], "finite"),
    ("strings", [0], [np.array([["1", "0"], ["0", "1"]])], "must hold numbers"),
]


@pytest.mark.parametrize("case, qubits, operators, message", KRAUS_REFUSALS, ids=[c[0] for c in KRAUS_REFUSALS])
def test_kraus_refuses(case, qubits, operators, message):
    with pytest.raises(ValueError, match=message):
        zc.kraus(qubits, operators)


# Gate types from BARRIER up: their qubit rules and that none takes controls.
MARKER_REFUSALS = [
    ("barrier without qubits", lambda: zc.gate("BARRIER", []), "target qubits"),
    ("echo on two qubits", lambda: zc.gate("ECHO", [0, 1]), "target qubits"),
    ("idle on two qubits", lambda: zc.gate("IDLE", [0, 1]), "target qubits"),
    ("barrier with controls", lambda: zc.gate("BARRIER", [0], controls=[1]), "Gate BARRIER not support control."),
    ("controlled barrier", lambda: zc.gate("BARRIER", [0, 1]).control([2]), "Gate BARRIER not support control."),
    ("controlled measure gate", lambda: zc.gate("Measure", 0).control([2]), "Gate Measure not support control."),
]


@pytest.mark.parametrize("case, make, message", MARKER_REFUSALS, ids=[c[0] for c in MARKER_REFUSALS])
def test_marker_gates_refuse(case, make, message):
    with pytest.raises(ValueError, match=message):
        make()


def test_kraus_node_and_marker_gates_in_program_text(capfd):
    kraus = zc.kraus([0], BIT_FLIP)
    assert kraus.qubits == [0] and len(kraus.operators) == 2
    # Operators are kept row by row.
    assert kraus.operators[1] == pytest.approx([0, math.sqrt(0.1), math.sqrt(0.1), 0])
    prog = zc.QProg(zc.gate("H", 0), kraus, zc.gate("BARRIER", [0, 2]))
    prog << zc.gate("ECHO", 1) << zc.gate("IDLE", 1) << zc.gate("Measure", 0)
    prog.append(zc.kraus([1, 2], [np.eye(4)]))
    capfd.readouterr()
    assert str(prog) == ("QINIT 3\nCREG 1\nH q[0]\n// Karus\nBARRIER q[0],q[2]\nECHO q[1]\nIDLE q[1]\n"
                         "Measure q[0]\n// Karus\n")
    warning = "Warrning: \n\t<Code Pos> QProg\n\t<Note> The QProg Node is Karus, it will not be show\n"
    assert capfd.readouterr().err == warning * 2
    assert {"BARRIER", "Measure", "ECHO", "IDLE"} <= set(zc.GATE_NAMES)


def made_by_new(cls):
    return cls.__new__(cls)


# Objects whose constructor never ran, used as the object of a call and as its argument.
UNCONSTRUCTED_CALLS = [
    ("QProg append", lambda: made_by_new(zc.QProg) << zc.gate("H", 0), "QProg"),
    ("QProg text", lambda: str(made_by_new(zc.QProg)), "QProg"),
    ("QProg length", lambda: len(made_by_new(zc.QProg)), "QProg"),
    ("QProg name", lambda: made_by_new(zc.QProg).name, "QProg"),
    ("QCircuit gates", lambda: made_by_new(zc.QCircuit).gates(), "QCircuit"),
    ("QCircuit control", lambda: made_by_new(zc.QCircuit).control([1]), "QCircuit"),
    ("QGate repr", lambda: repr(made_by_new(zc.QGate)), "QGate"),
    ("QGate matrix", lambda: made_by_new(zc.QGate).matrix(), "QGate"),
    ("QMeasure qubit", lambda: made_by_new(zc.QMeasure).qubit, "QMeasure"),
    ("Karus operators", lambda: made_by_new(zc.Karus).operators, "Karus"),
    ("program of one", lambda: zc.QProg(made_by_new(zc.QProg)), "QProg"),
    ("appended gate", lambda: zc.QProg().append(made_by_new(zc.QGate)), "QGate"),
    ("appended Kraus node", lambda: zc.QProg() << made_by_new(zc.Karus), "Karus"),
    ("circuit in a circuit", lambda: zc.QCircuit() << made_by_new(zc.QCircuit), "QCircuit"),
    ("branch body", lambda: zc.QProg.branch([([0], made_by_new(zc.QProg))]), "QProg"),
    ("loop body", lambda: zc.QProg.while_loop([0], made_by_new(zc.QProg)), "QProg"),
]


@pytest.mark.parametrize("case, call, kind", UNCONSTRUCTED_CALLS, ids=[c[0] for c in UNCONSTRUCTED_CALLS])
def test_objects_made_by_new_alone_are_refused(case, call, kind):
    with pytest.raises(RuntimeError, match=f"^the {kind} object was never constructed"):
        call()
