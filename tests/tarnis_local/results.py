"""Results of each kind of task, in the payload formats the client reads."""

import json
import re

import numpy as np

from . import simulator
from .gates import I2, PX, PY, PZ

# Used when a Hamiltonian or expectation text is in no form the service reads.
FIXED_EXPECTATION = 0.125
FIXED_FIDELITY = "0.9876"
FIXED_EM_VALUE = 0.5

ULMORAIR_ERROR = 2
EXCEED_MAX_QUBIT = 6
ERR_EMPTY_PROG = 16
ERR_PARAMETER = 33
UNDEFINED_ERROR = 36


class TaskError(Exception):
    def __init__(self, code, info):
        super().__init__(info)
        self.code = code
        self.info = info


def payload(dist):
    """One key/value payload text; values always carry a fraction so they read as doubles."""
    return json.dumps({"key": list(dist), "value": [float(v) for v in dist.values()]}, separators=(",", ":"))


def count_payload(counts):
    return json.dumps({"key": list(counts), "value": [int(v) for v in counts.values()]}, separators=(",", ":"))


def counts_of(dist, shots):
    """Shot counts whose sum is `shots`, rounding by largest remainder (deterministic)."""
    raw = {k: v * shots for k, v in dist.items()}
    counts = {k: int(np.floor(v)) for k, v in raw.items()}
    rest = shots - sum(counts.values())
    for k in sorted(raw, key=lambda k: (counts[k] - raw[k], k))[: max(rest, 0)]:
        counts[k] += 1
    return counts


def expectation_text(v):
    """A value text of the form the client accepts: optional minus, digits, point, digits."""
    return f"{v:.10f}"


def _run(text):
    try:
        return simulator.run_program(text)
    except simulator.ProgramError as exc:
        code = EXCEED_MAX_QUBIT if "exceed" in str(exc) else ULMORAIR_ERROR
        raise TaskError(code, f"program error: {exc}") from None


def _programs(body):
    progs = body.get("QProg")
    if isinstance(progs, str):
        progs = [progs]
    if not isinstance(progs, list) or not progs or not all(isinstance(p, str) for p in progs):
        raise TaskError(ERR_EMPTY_PROG, "no program in task")
    return progs


def measurement(body):
    """Measurement task (also the tomography task types): one payload per program."""
    progs = _programs(body)
    conf = body.get("Configuration") if isinstance(body.get("Configuration"), dict) else {}
    shots = conf.get("shot", 1000)
    shots = shots if isinstance(shots, int) and shots > 0 else 1000
    outcomes = [_run(p) for p in progs]
    result = {"taskResult": [payload(o.probabilities) for o in outcomes]}
    if conf.get("IsProbCount") is True:
        result["probCount"] = [count_payload(counts_of(o.probabilities, shots)) for o in outcomes]
    if body.get("TaskType") in (2, 4):
        rho = _density(progs[0])
        result["qSTResult"] = json.dumps(
            [{"r": round(float(z.real), 12), "i": round(float(z.imag), 12)} for z in rho.reshape(-1)],
            separators=(",", ":"),
        )
        result["qSTFidelity"] = FIXED_FIDELITY
    return result


def _density(text):
    try:
        return simulator.density_matrix(text)
    except simulator.ProgramError as exc:
        raise TaskError(ULMORAIR_ERROR, f"program error: {exc}") from None


_PAULI = {"X": PX, "Y": PY, "Z": PZ, "I": I2}
_FACTOR = re.compile(r"([XYZI])\s*(\d+)")


def _pauli_value(n, states, term):
    """<P> for a Pauli word such as "Z0 Z1" or "X0Y2"; None when the word is not one."""
    stripped = re.sub(r"[\s*]", "", term)
    factors = _FACTOR.findall(term)
    if "".join(f"{p}{q}" for p, q in factors) != stripped:
        return None
    total = 0.0
    for w, vec in states:
        psi = vec.reshape([2] * n)
        out = psi
        for p, q in factors:
            q = int(q)
            if q >= n:
                return None
            out = np.moveaxis(np.tensordot(_PAULI[p], out, axes=([1], [n - 1 - q])), 0, n - 1 - q)
        total += w * float(np.vdot(psi, out).real)
    return total


def _hamiltonian_terms(text):
    """[(coefficient, Pauli word)] from a JSON object {"Z0 Z1": 0.5}, from pairs written as
    'Z0 Z1 ':0.5, or from a sum such as "0.5 Z0 Z1 + 0.3*X0"; None when none of them fits."""
    try:
        obj = json.loads(text)
        if isinstance(obj, dict) and obj and all(isinstance(v, (int, float)) for v in obj.values()):
            return [(float(v), k) for k, v in obj.items()]
    except ValueError:
        pass
    pairs = re.findall(r"['\"]([XYZI\d\s*]*)['\"]\s*:\s*([-+]?[\d.]+(?:[eE][-+]?\d+)?)", text)
    if pairs:
        return [(float(c), w) for w, c in pairs]
    terms = []
    for part in re.split(r"\+|(?=-)", text.replace(" ", "")):
        if not part:
            continue
        m = re.fullmatch(r"([-+]?(?:\d+\.?\d*(?:[eE][-+]?\d+)?)?)\*?((?:[XYZI]\d+)*)", part)
        if not m:
            return None
        coef = m.group(1)
        coef = 1.0 if coef in ("", "+") else -1.0 if coef == "-" else float(coef)
        terms.append((coef, m.group(2)))
    return terms or None


def hamiltonian_expectation(program_text, hamiltonian):
    try:
        n, states = simulator.final_states(program_text)
    except simulator.ProgramError as exc:
        raise TaskError(ULMORAIR_ERROR, f"program error: {exc}") from None
    terms = _hamiltonian_terms(hamiltonian) if isinstance(hamiltonian, str) else None
    if not terms:
        return FIXED_EXPECTATION
    value = 0.0
    for coef, word in terms:
        v = _pauli_value(n, states, word)
        if v is None:
            return FIXED_EXPECTATION
        value += coef * v
    return value


def expectation(body):
    progs = _programs(body)
    conf = body.get("Configuration") if isinstance(body.get("Configuration"), dict) else {}
    v = hamiltonian_expectation(progs[-1], conf.get("hamiltonian", ""))
    return {"taskResult": [expectation_text(v)]}


def em_compute(body):
    irs = body.get("ir")
    conf = body.get("Configuration") if isinstance(body.get("Configuration"), dict) else {}
    exps = conf.get("expectations")
    if not isinstance(irs, list) or not irs or not isinstance(irs[0], str) or not isinstance(exps, list):
        raise TaskError(ERR_PARAMETER, "error mitigation needs ir and expectations")
    values = []
    for e in exps:
        try:
            v = hamiltonian_expectation(irs[0], e) if isinstance(e, str) else FIXED_EM_VALUE
        except TaskError:
            v = FIXED_EM_VALUE
        values.append(FIXED_EM_VALUE if v == FIXED_EXPECTATION else v)
    return {"taskResult": [expectation_text(v) for v in values]}


def noise_learning(body):
    irs = body.get("ir")
    if not isinstance(irs, list) or not irs:
        raise TaskError(ERR_PARAMETER, "noise learning needs ir")
    learned = {"single_gate_param": 0.001, "double_gate_param": 0.01, "readout": [0.98, 0.97]}
    return {"taskResult": [json.dumps(learned, separators=(",", ":"))]}


def simulator_run(body):
    prog = body.get("QProg")
    if not isinstance(prog, str) or not prog:
        raise TaskError(ERR_EMPTY_PROG, "no program in task")
    conf = body.get("Configuration") if isinstance(body.get("Configuration"), dict) else {}
    if conf.get("measure_type") == 2:
        qubits = conf.get("qubits")
        if not isinstance(qubits, list) or not all(isinstance(q, int) for q in qubits):
            raise TaskError(ERR_PARAMETER, "qubits must be a list of integers")
        dist = qubit_probabilities(prog, qubits)
    else:
        dist = _run(prog).probabilities
    return {"taskResult": payload(dist)}


def qubit_probabilities(text, qubits):
    """Probabilities of the listed qubits (the first listed rightmost), measurements skipped."""
    try:
        n, states = simulator.final_states(text)
    except simulator.ProgramError as exc:
        raise TaskError(ULMORAIR_ERROR, f"program error: {exc}") from None
    if any(q >= n for q in qubits) or not qubits:
        raise TaskError(ERR_PARAMETER, "qubit list does not fit the program")
    dist = {}
    for w, vec in states:
        marg = simulator._qubit_marginal(vec.reshape([2] * n), n, list(reversed(qubits)))
        for value, p in enumerate(marg):
            if w * p > simulator.PROB_EPS:
                label = format(value, f"0{len(qubits)}b")
                dist[label] = dist.get(label, 0.0) + w * float(p)
    return {k: round(v, 12) for k, v in sorted(dist.items())}
