"""Unitaries of the gates that program texts name.

Matrix index convention: for a gate on targets [t0, t1, ...], t0 is the most significant bit of
the row and column index. The two-qubit gates that have a controlling qubit (CNOT, CU) control
on their first target; TOFFOLI flips its last target when the first two are set.
"""

import cmath
import math

import numpy as np

C = 0.7071067811865476
I2 = np.eye(2, dtype=complex)
PX = np.array([[0, 1], [1, 0]], dtype=complex)
PY = np.array([[0, -1j], [1j, 0]], dtype=complex)
PZ = np.array([[1, 0], [0, -1]], dtype=complex)


class GateError(ValueError):
    """A gate line the service cannot execute (unknown name, wrong operands or angles)."""


def _e(x):
    return cmath.exp(1j * x)


def _rx(t):
    co, si = math.cos(t / 2), math.sin(t / 2)
    return np.array([[co, -1j * si], [-1j * si, co]], dtype=complex)


def _ry(t):
    co, si = math.cos(t / 2), math.sin(t / 2)
    return np.array([[co, -si], [si, co]], dtype=complex)


def _rz(t):
    return np.array([[_e(-t / 2), 0], [0, _e(t / 2)]], dtype=complex)


def _p(t):
    return np.array([[1, 0], [0, _e(t)]], dtype=complex)


def _rphi(t, phi):
    co, si = math.cos(t / 2), math.sin(t / 2)
    return np.array([[co, -1j * _e(-phi) * si], [-1j * _e(phi) * si, co]], dtype=complex)


def _u3(t, phi, lam):
    co, si = math.cos(t / 2), math.sin(t / 2)
    return np.array([[co, -_e(lam) * si], [_e(phi) * si, _e(phi + lam) * co]], dtype=complex)


def _u2(phi, lam):
    return _u3(math.pi / 2, phi, lam)


def _u4(a, b, g, d):
    co, si = math.cos(g / 2), math.sin(g / 2)
    return np.array(
        [
            [_e(a - b / 2 - d / 2) * co, -_e(a - b / 2 + d / 2) * si],
            [_e(a + b / 2 - d / 2) * si, _e(a + b / 2 + d / 2) * co],
        ],
        dtype=complex,
    )


def _pauli_rotation(first, second):
    """exp(-i t/2 first(x)second), `first` acting on the first target."""
    prod = np.kron(first, second)

    def build(t):
        return math.cos(t / 2) * np.eye(4, dtype=complex) - 1j * math.sin(t / 2) * prod

    return build


def _controlled(u):
    m = np.eye(4, dtype=complex)
    m[2:, 2:] = u
    return m


_TOFFOLI = np.eye(8, dtype=complex)
_TOFFOLI[[6, 7]] = _TOFFOLI[[7, 6]]

# name -> (number of targets, number of angles, builder taking the angles)
_FIXED_1Q = {
    "I": I2,
    "X": PX,
    "Y": PY,
    "Z": PZ,
    "X1": np.array([[C, -1j * C], [-1j * C, C]], dtype=complex),
    "Y1": np.array([[C, -C], [C, C]], dtype=complex),
    "Z1": np.array([[C - 1j * C, 0], [0, C + 1j * C]], dtype=complex),
    "H": np.array([[C, C], [C, -C]], dtype=complex),
    "T": np.array([[1, 0], [0, _e(math.pi / 4)]], dtype=complex),
    "S": np.array([[1, 0], [0, 1j]], dtype=complex),
    "P0": np.array([[1, 0], [0, 0]], dtype=complex),
    "P1": np.array([[0, 0], [0, 1]], dtype=complex),
}

_FIXED_2Q = {
    "CNOT": _controlled(PX),
    "CZ": np.diag([1, 1, 1, -1]).astype(complex),
    "SWAP": np.array([[1, 0, 0, 0], [0, 0, 1, 0], [0, 1, 0, 0], [0, 0, 0, 1]], dtype=complex),
    "ISWAP": np.array([[1, 0, 0, 0], [0, 0, 1j, 0], [0, 1j, 0, 0], [0, 0, 0, 1]], dtype=complex),
    "SQISWAP": np.array(
        [[1, 0, 0, 0], [0, C, 1j * C, 0], [0, 1j * C, C, 0], [0, 0, 0, 1]], dtype=complex
    ),
    "MS": np.array(
        [[C, 0, 0, -1j * C], [0, C, -1j * C, 0], [0, -1j * C, C, 0], [-1j * C, 0, 0, C]],
        dtype=complex,
    ),
    "P00": np.diag([1, 1, 1, 0]).astype(complex),
    "P11": np.diag([0, 0, 0, 1]).astype(complex),
}

GATES = {}
for _name, _m in _FIXED_1Q.items():
    GATES[_name] = (1, 0, lambda _m=_m: _m)
for _name, _m in _FIXED_2Q.items():
    GATES[_name] = (2, 0, lambda _m=_m: _m)
GATES.update(
    {
        "P": (1, 1, _p),
        "U1": (1, 1, _p),
        "RX": (1, 1, _rx),
        "RY": (1, 1, _ry),
        "RZ": (1, 1, _rz),
        "RPhi": (1, 2, _rphi),
        "RPHI": (1, 2, _rphi),
        "U2": (1, 2, _u2),
        "U3": (1, 3, _u3),
        "U4": (1, 4, _u4),
        "CR": (2, 1, lambda t: _controlled(_p(t))),
        "CP": (2, 1, lambda t: _controlled(_p(t))),
        "CU": (2, 4, lambda a, b, g, d: _controlled(_u4(a, b, g, d))),
        "RXX": (2, 1, _pauli_rotation(PX, PX)),
        "RYY": (2, 1, _pauli_rotation(PY, PY)),
        "RZZ": (2, 1, _pauli_rotation(PZ, PZ)),
        "RZX": (2, 1, _pauli_rotation(PZ, PX)),
        "TOFFOLI": (3, 0, lambda: _TOFFOLI),
    }
)

# Gates that do nothing to the state, whatever their operands.
NO_OPS = {"BARRIER", "ECHO", "IDLE"}


def check_gate(name, n_targets, n_params):
    """GateError when a gate line does not fit the gate it names."""
    if name not in GATES:
        raise GateError(f"unknown gate {name}")
    want_targets, want_params, _ = GATES[name]
    if n_targets != want_targets:
        raise GateError(f"gate {name} takes {want_targets} qubit(s), got {n_targets}")
    if n_params != want_params:
        raise GateError(f"gate {name} takes {want_params} angle(s), got {n_params}")


def gate_matrix(name, n_targets, params):
    """The unitary of one gate line; GateError when the line does not fit the gate."""
    check_gate(name, n_targets, len(params))
    return GATES[name][2](*params)
