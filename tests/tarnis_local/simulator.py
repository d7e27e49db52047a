"""Reads program texts and runs them on a state vector.

The reader is strict on purpose: a line the client writes wrongly (a missing blank, a stray
separator, an unbalanced block) is refused instead of guessed at, so the fault shows up as a
failed task in the test that sent it.

Outcome labels are bit strings with classical bit 0 rightmost ("c[n-1]...c[0]"); a program
without any measurement is read out on all of its qubits, qubit 0 rightmost. Measurements are
ideal and the probabilities exact.
"""

import re
from dataclasses import dataclass, field

import numpy as np

from .gates import NO_OPS, GateError, check_gate, gate_matrix

MAX_QUBITS = 24
MAX_BRANCHES = 4096
MAX_LOOP_PASSES = 1000
PROB_EPS = 1e-12


class ProgramError(ValueError):
    """The text cannot be read or run; the message says which line and why."""


@dataclass
class Gate:
    name: str
    targets: list
    params: list
    controls: list = field(default_factory=list)
    dagger: bool = False
    line: int = 0


@dataclass
class Measure:
    qubit: int
    cbit: int
    line: int = 0


@dataclass
class Branch:
    arms: list  # [(condition bits or None for the else arm, [ops])]


@dataclass
class Loop:
    cond: list
    body: list


@dataclass
class Program:
    n_qubits: int
    n_cbits: int
    ops: list
    measures: bool


_QUBIT = r"q\[(\d+)\]"
_QUBITS_RE = re.compile(rf"^{_QUBIT}(?:,{_QUBIT})*$")
_GATE_RE = re.compile(r"^([A-Za-z][A-Za-z0-9]*) ((?:q\[\d+\](?:,q\[\d+\])*)?)(?:,?\(([^()]*)\))?$")
_MEASURE_RE = re.compile(r"^MEASURE q\[(\d+)\],c\[(\d+)\]$")
_COND_RE = re.compile(r"^c\[\d+\](?:,c\[\d+\])*$")
_NUM_RE = re.compile(r"^[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?$")


def _indices(text):
    return [int(x) for x in re.findall(r"\[(\d+)\]", text)]


class _Reader:
    def __init__(self, text):
        if "\r" in text:
            raise ProgramError("line 1: carriage return in program text")
        self.lines = text.split("\n")
        if self.lines and self.lines[-1] == "":
            self.lines.pop()
        else:
            raise ProgramError("program text does not end with a line feed")
        self.pos = 0
        self.measures = False

    def fail(self, msg, line=None):
        line = self.pos if line is None else line
        raise ProgramError(f"line {line}: {msg}")

    def header(self):
        if len(self.lines) < 2:
            raise ProgramError("line 1: missing QINIT/CREG header")
        m1 = re.fullmatch(r"QINIT (\d+)", self.lines[0])
        m2 = re.fullmatch(r"CREG (\d+)", self.lines[1])
        if not m1:
            raise ProgramError(f"line 1: expected 'QINIT n', got {self.lines[0]!r}")
        if not m2:
            raise ProgramError(f"line 2: expected 'CREG n', got {self.lines[1]!r}")
        self.n_qubits, self.n_cbits = int(m1.group(1)), int(m2.group(1))
        if self.n_qubits < 1 or self.n_cbits < 1:
            raise ProgramError("line 1: QINIT and CREG must be at least 1")
        if self.n_qubits > MAX_QUBITS:
            raise ProgramError(f"line 1: {self.n_qubits} qubits exceed {MAX_QUBITS}")
        self.pos = 2

    def block(self, terminators):
        """Ops up to one of the terminator lines, which is returned unconsumed-by-caller."""
        ops = []
        while self.pos < len(self.lines):
            line = self.lines[self.pos]
            word = line.split(" ", 1)[0]
            if line in terminators or word in terminators:
                return ops, line
            self.pos += 1
            lineno = self.pos
            if line.startswith("//"):
                continue
            if line == "":
                self.fail("empty line")
            if word == "CONTROL":
                ctl = line[len("CONTROL ") :]
                if not line.startswith("CONTROL ") or not _QUBITS_RE.match(ctl):
                    self.fail(f"bad CONTROL line {line!r}")
                inner, end = self.block({"ENDCONTROL"})
                if end != "ENDCONTROL":
                    self.fail("CONTROL without ENDCONTROL", lineno)
                self.pos += 1
                controls = _indices(ctl)
                for op in inner:
                    if not isinstance(op, Gate):
                        self.fail("only gates may stand inside CONTROL", lineno)
                    op.controls = controls + op.controls
                ops.extend(inner)
            elif line == "DAGGER":
                inner, end = self.block({"ENDDAGGER"})
                if end != "ENDDAGGER":
                    self.fail("DAGGER without ENDDAGGER", lineno)
                self.pos += 1
                for op in inner:
                    if not isinstance(op, Gate):
                        self.fail("only gates may stand inside DAGGER", lineno)
                    op.dagger = not op.dagger
                ops.extend(reversed(inner))
            elif word == "MEASURE":
                m = _MEASURE_RE.match(line)
                if not m:
                    self.fail(f"bad MEASURE line {line!r}")
                q, c = int(m.group(1)), int(m.group(2))
                self.check_qubits([q], lineno)
                if c >= self.n_cbits:
                    self.fail(f"c[{c}] beyond CREG {self.n_cbits}")
                self.measures = True
                ops.append(Measure(q, c, lineno))
            elif word == "QIF":
                ops.append(self.branch(line, lineno))
            elif word == "QWHILE":
                cond = self.condition(line, "QWHILE", lineno)
                body, end = self.block({"QENDWHILE"})
                if end != "QENDWHILE":
                    self.fail("QWHILE without QENDWHILE", lineno)
                self.pos += 1
                ops.append(Loop(cond, body))
            elif word in ("ENDCONTROL", "ENDDAGGER", "QENDIF", "QENDWHILE", "QELSE", "QELSEIF"):
                self.fail(f"unexpected {word}")
            else:
                ops.append(self.gate(line, lineno))
        return ops, None

    def condition(self, line, word, lineno):
        if not line.startswith(word + " "):
            self.fail(f"bad {word} line {line!r}", lineno)
        cond = line[len(word) + 1 :]
        if cond == "":
            return []
        if not _COND_RE.match(cond):
            self.fail(f"bad condition {cond!r}", lineno)
        # Conditions may name bits beyond CREG (the header counts measured bits only); those
        # bits are never written and read as 0.
        return _indices(cond)

    def branch(self, line, lineno):
        arms = []
        cond = self.condition(line, "QIF", lineno)
        while True:
            body, end = self.block({"QELSEIF", "QELSE", "QENDIF"})
            arms.append((cond, body))
            if end is None:
                self.fail("QIF without QENDIF", lineno)
            self.pos += 1
            if end == "QENDIF":
                return Branch(arms)
            if end == "QELSE":
                cond = None
            else:
                if arms[-1][0] is None:
                    self.fail("QELSEIF after QELSE")
                cond = self.condition(end, "QELSEIF", self.pos)

    def check_qubits(self, qubits, lineno):
        for q in qubits:
            if q >= self.n_qubits:
                self.fail(f"q[{q}] beyond QINIT {self.n_qubits}", lineno)

    def gate(self, line, lineno):
        m = _GATE_RE.match(line)
        if not m:
            self.fail(f"cannot read gate line {line!r}")
        name, qtext, ptext = m.group(1), m.group(2), m.group(3)
        if ptext is not None and qtext and not line[len(name) + 1 + len(qtext) :].startswith(",("):
            self.fail(f"angles must follow the qubits after ',' in {line!r}")
        targets = _indices(qtext) if qtext else []
        params = []
        if ptext is not None:
            for p in ptext.split(","):
                if not _NUM_RE.match(p):
                    self.fail(f"bad angle {p!r}")
                params.append(float(p))
        self.check_qubits(targets, lineno)
        if name in NO_OPS:
            return Gate(name, targets, params, line=lineno)
        try:
            check_gate(name, len(targets), len(params))
        except GateError as exc:
            self.fail(str(exc))
        if len(set(targets)) != len(targets):
            self.fail(f"repeated qubit in {line!r}")
        return Gate(name, targets, params, line=lineno)


def parse(text):
    """The program of a text; ProgramError when it cannot be read."""
    r = _Reader(text)
    r.header()
    ops, end = r.block(set())
    if end is not None:
        r.fail(f"unexpected {end}")
    _check_controls(ops)
    return Program(r.n_qubits, r.n_cbits, ops, r.measures)


def _check_controls(ops):
    for op in ops:
        if isinstance(op, Gate):
            for c in op.controls:
                if c in op.targets:
                    raise ProgramError(f"line {op.line}: q[{c}] is both control and target")
            if len(set(op.controls)) != len(op.controls):
                raise ProgramError(f"line {op.line}: repeated control qubit")
        elif isinstance(op, Branch):
            for _, body in op.arms:
                _check_controls(body)
        elif isinstance(op, Loop):
            _check_controls(op.body)


# ---------------------------------------------------------------- execution


class _Path:
    """One measurement history: its weight, its normalised state and its classical bits."""

    __slots__ = ("weight", "state", "cbits", "pending", "cmap")

    def __init__(self, weight, state, cbits, pending, cmap):
        self.weight = weight
        self.state = state
        self.cbits = cbits
        self.pending = pending  # measured qubits not collapsed yet
        self.cmap = cmap  # classical bit -> qubit whose outcome it will hold

    def copy(self):
        return _Path(self.weight, self.state.copy(), list(self.cbits), set(self.pending), dict(self.cmap))


def _apply(state, n, u, targets, controls):
    k = len(targets)
    idx = [slice(None)] * n
    for c in controls:
        idx[n - 1 - c] = 1
    idx = tuple(idx)
    sub = state[idx]
    ctl_axes = sorted(n - 1 - c for c in controls)
    axes = []
    for t in targets:
        a = n - 1 - t
        axes.append(a - sum(1 for x in ctl_axes if x < a))
    ug = u.reshape([2] * (2 * k))
    out = np.tensordot(ug, sub, axes=(list(range(k, 2 * k)), axes))
    out = np.moveaxis(out, list(range(k)), axes)
    if controls:
        state[idx] = out
        return state
    return np.ascontiguousarray(out)


def _holds(path, cond):
    return all(c < len(path.cbits) and path.cbits[c] == 1 for c in cond)


class _Machine:
    def __init__(self, program, skip_measure=False):
        self.p = program
        self.n = program.n_qubits
        self.skip_measure = skip_measure
        self.cache = {}

    def matrix(self, g):
        key = (g.name, len(g.targets), tuple(g.params), g.dagger)
        m = self.cache.get(key)
        if m is None:
            m = gate_matrix(g.name, len(g.targets), g.params)
            if g.dagger:
                m = m.conj().T
            self.cache[key] = m
        return m

    def collapse(self, path, q):
        """Split one path on the outcome of qubit q; the outcome goes into its classical bits."""
        path.pending.discard(q)
        axis = self.n - 1 - q
        out = []
        for bit in (0, 1):
            idx = [slice(None)] * self.n
            idx[axis] = 1 - bit
            proj = path.state.copy()
            proj[tuple(idx)] = 0
            prob = float(np.vdot(proj, proj).real)
            if prob * path.weight < PROB_EPS:
                continue
            np_ = _Path(path.weight * prob, proj / np.sqrt(prob), list(path.cbits), set(path.pending), dict(path.cmap))
            for c, qq in list(np_.cmap.items()):
                if qq == q:
                    np_.cbits[c] = bit
                    del np_.cmap[c]
            out.append(np_)
        return out

    def settle(self, paths, qubits=(), cbits=()):
        """Collapse the pending measurements that the next step depends on."""
        result = paths
        for q in sorted(set(qubits)):
            nxt = []
            for p in result:
                nxt.extend(self.collapse(p, q) if q in p.pending else [p])
            result = nxt
        for c in cbits:
            nxt = []
            for p in result:
                q = p.cmap.get(c)
                nxt.extend(self.collapse(p, q) if q is not None and q in p.pending else [p])
            result = nxt
        if len(result) > MAX_BRANCHES:
            raise ProgramError(f"more than {MAX_BRANCHES} measurement histories")
        return result

    def _flush(self, paths, fused, qubits=None):
        for q in list(fused) if qubits is None else [q for q in qubits if q in fused]:
            u = fused.pop(q)
            for p in paths:
                p.state = _apply(p.state, self.n, u, [q], [])

    def run_ops(self, ops, paths):
        # Runs of one-qubit gates are multiplied together per qubit and applied once, before
        # anything else touches that qubit.
        fused = {}
        for op in ops:
            if isinstance(op, Gate):
                if op.name in NO_OPS:
                    continue
                paths = self.settle(paths, qubits=op.targets + op.controls)
                u = self.matrix(op)
                if len(op.targets) == 1 and not op.controls:
                    q = op.targets[0]
                    fused[q] = u @ fused[q] if q in fused else u
                    continue
                self._flush(paths, fused, op.targets + op.controls)
                for p in paths:
                    p.state = _apply(p.state, self.n, u, op.targets, op.controls)
                continue
            self._flush(paths, fused)
            if isinstance(op, Measure):
                if self.skip_measure:
                    continue
                for p in paths:
                    p.pending.add(op.qubit)
                    p.cmap[op.cbit] = op.qubit
            elif isinstance(op, Branch):
                bits = [c for cond, _ in op.arms if cond for c in cond]
                paths = self.settle(paths, cbits=bits)
                nxt = []
                for p in paths:
                    for cond, body in op.arms:
                        if cond is None or _holds(p, cond):
                            nxt.extend(self.run_ops(body, [p]))
                            break
                    else:
                        nxt.append(p)
                paths = nxt
            elif isinstance(op, Loop):
                done = []
                active = paths
                for _ in range(MAX_LOOP_PASSES):
                    active = self.settle(active, cbits=op.cond)
                    stay = [p for p in active if _holds(p, op.cond)]
                    done.extend(p for p in active if not _holds(p, op.cond))
                    if not stay:
                        break
                    active = self.run_ops(op.body, stay)
                else:
                    raise ProgramError(f"QWHILE still running after {MAX_LOOP_PASSES} passes")
                paths = done
            if len(paths) > MAX_BRANCHES:
                raise ProgramError(f"more than {MAX_BRANCHES} measurement histories")
        self._flush(paths, fused)
        return paths

    def run(self):
        state = np.zeros([2] * self.n, dtype=complex)
        state[(0,) * self.n] = 1.0
        start = _Path(1.0, state, [0] * self.p.n_cbits, set(), {})
        return self.run_ops(self.p.ops, [start])


@dataclass
class Outcome:
    """What one program gives: exact probabilities per label and the final mixture."""

    probabilities: dict
    paths: list
    n_qubits: int
    measured_qubits: list


def _qubit_marginal(state, n, qubits):
    """Probabilities of the joint values of `qubits` (first listed = most significant bit)."""
    probs = np.abs(state) ** 2
    keep = [n - 1 - q for q in qubits]
    drop = tuple(a for a in range(n) if a not in keep)
    marg = probs.sum(axis=drop) if drop else probs
    # remaining axes are in ascending axis order; bring them to the order of `qubits`
    remaining = sorted(keep)
    marg = np.transpose(marg, [remaining.index(a) for a in keep])
    return marg.reshape(-1)


def run_program(text):
    """Exact outcome distribution of one program text."""
    program = parse(text)
    paths = _Machine(program).run()
    total = sum(p.weight for p in paths)
    probs = {}
    measured = sorted({q for p in paths for q in p.cmap.values()})
    if program.measures:
        for p in paths:
            pend = sorted(set(p.cmap.values()))
            if pend:
                marg = _qubit_marginal(p.state, program.n_qubits, pend[::-1])
            else:
                marg = np.array([1.0])
            norm = float(marg.sum()) or 1.0
            for value, pr in enumerate(marg):
                if pr * p.weight / total < PROB_EPS:
                    continue
                bits = list(p.cbits)
                for i, q in enumerate(pend[::-1]):
                    b = (value >> (len(pend) - 1 - i)) & 1
                    for c, qq in p.cmap.items():
                        if qq == q:
                            bits[c] = b
                label = "".join(str(b) for b in reversed(bits))
                probs[label] = probs.get(label, 0.0) + p.weight * float(pr) / norm / total
    else:
        n = program.n_qubits
        for p in paths:
            amp = np.abs(p.state.reshape(-1)) ** 2
            norm = float(amp.sum()) or 1.0
            for i in np.nonzero(amp / norm > PROB_EPS)[0]:
                label = format(int(i), f"0{n}b")
                probs[label] = probs.get(label, 0.0) + p.weight * float(amp[i]) / norm / total
    probs = {k: round(v, 12) for k, v in sorted(probs.items()) if v > PROB_EPS}
    return Outcome(probs, paths, program.n_qubits, measured)


def final_states(text):
    """The states a program leaves when its measurements are skipped: [(weight, state vector)]."""
    program = parse(text)
    paths = _Machine(program, skip_measure=True).run()
    total = sum(p.weight for p in paths) or 1.0
    return program.n_qubits, [(p.weight / total, p.state.reshape(-1)) for p in paths]


def density_matrix(text, qubits=None):
    """Reduced density matrix of `qubits` (default: the measured qubits, or all) after the
    program with its measurements skipped; row index has the lowest listed qubit rightmost."""
    program = parse(text)
    if qubits is None:
        qubits = sorted({op.qubit for op in _walk(program.ops) if isinstance(op, Measure)})
        if not qubits:
            qubits = list(range(program.n_qubits))
    n, states = final_states(text)
    k = len(qubits)
    rho = np.zeros((2**k, 2**k), dtype=complex)
    order = sorted(qubits, reverse=True)
    for w, vec in states:
        t = vec.reshape([2] * n)
        keep = [n - 1 - q for q in order]
        rest = [a for a in range(n) if a not in keep]
        m = np.transpose(t, keep + rest).reshape(2**k, -1)
        rho += w * (m @ m.conj().T)
    return rho


def _walk(ops):
    for op in ops:
        yield op
        if isinstance(op, Branch):
            for _, body in op.arms:
                yield from _walk(body)
        elif isinstance(op, Loop):
            yield from _walk(op.body)
