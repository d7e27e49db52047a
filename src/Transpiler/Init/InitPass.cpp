#include "Transpiler/Init/InitPass.h"
#include "Core/QuantumCircuit/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <utility>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Transpiler/Decomposition.h"
#include "Transpiler/Init/MultiControlledSU2.h"
#include "Transpiler/Pass/GateOperands.h"
#include "Utils/GateDecomposition.h"
#include "Utils/TwoQubitDecomposer.h"

namespace Zelqor3 {

namespace {

using Gates = std::vector<QGate>;
using Qubits = std::vector<std::size_t>;

void append(Gates& out, Gates part) {
    out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
}

Qubits with(Qubits controls, std::size_t qubit) {
    controls.push_back(qubit);
    return controls;
}

Qubits sorted(Qubits qubits) {
    std::sort(qubits.begin(), qubits.end());
    return qubits;
}

Gates mcx(const Qubits& controls, std::size_t target) {
    return decompose_multi_controlled_x(make_gate_x(target).control(controls), controls, target);
}

Gates mcp(double lambda, const Qubits& controls, std::size_t target) {
    return decompose_multi_controlled_phase(make_gate_p(target, lambda).control(controls), controls, target);
}

Gates su2(const QGate& gate, const Qubits& controls, std::size_t target) {
    return decompose_multi_controlled_su2(gate.control(controls), static_cast<int>(controls.size()), controls, target);
}

Gates zyz(const QGate& gate, const Qubits& controls, std::size_t target) {
    return decompose_multi_controlled_zyz(gate.control(controls), controls, target);
}

Gates shannon(const Eigen::MatrixXcd& matrix, const Qubits& qubits) {
    QSDecomposition decomposition;
    return decomposition.decompose(matrix, qubits, Zelqor3::qsd, true).expanded_gates(false);
}

// The unitary of gates acting only on `qubits` (entry b is index bit b), from the gates' own matrices.
Eigen::MatrixXcd unitary_over(const Gates& gates, const Qubits& qubits) {
    const Eigen::Index dim = Eigen::Index(1) << qubits.size();
    Eigen::MatrixXcd u = Eigen::MatrixXcd::Identity(dim, dim);
    for (const QGate& gate : gates) {
        const Qubits own = sorted(gate.qubits());
        const Eigen::MatrixXcd m = gate.matrix(true);
        std::vector<Eigen::Index> bits;
        for (std::size_t q : own) {
            bits.push_back(std::find(qubits.begin(), qubits.end(), q) - qubits.begin());
        }
        Eigen::Index mask = 0;
        for (Eigen::Index b : bits) mask |= Eigen::Index(1) << b;
        const Eigen::Index sub = m.rows();
        std::vector<Eigen::Index> rows(static_cast<std::size_t>(sub));
        Eigen::MatrixXcd block(sub, dim);
        for (Eigen::Index base = 0; base < dim; ++base) {
            if (base & mask) continue;
            for (Eigen::Index s = 0; s < sub; ++s) {
                Eigen::Index row = base;
                for (std::size_t b = 0; b < bits.size(); ++b) {
                    if (s & (Eigen::Index(1) << b)) row |= Eigen::Index(1) << bits[b];
                }
                rows[static_cast<std::size_t>(s)] = row;
                block.row(s) = u.row(row);
            }
            const Eigen::MatrixXcd out = m * block;
            for (Eigen::Index s = 0; s < sub; ++s) u.row(rows[static_cast<std::size_t>(s)]) = out.row(s);
        }
    }
    return u;
}

// The decompositions of a many-target matrix hold it only up to a global phase. Once every gate is
// controlled that phase would become a relative one between the controlled and the idle subspace, so
// the phase goes back in as a phase gate on the controls.
void restore_controlled_phase(Gates& out, const Gates& uncontrolled, const Eigen::MatrixXcd& matrix,
                              const Qubits& targets, const Qubits& controls) {
    const Eigen::MatrixXcd built = unitary_over(uncontrolled, targets);
    const std::complex<double> overlap = (built.adjoint() * matrix).trace();
    const double phase = std::arg(overlap);
    if (std::abs(phase) < 1e-12 || controls.empty()) {
        return;
    }
    Qubits others = controls;
    const std::size_t last = others.back();
    others.pop_back();
    append(out, mcp(phase, others, last));
}

Gates adjoint_if(bool daggered, Gates gates) {
    if (daggered) {
        adjoint_gate_list(gates);
    }
    return gates;
}

Gates decompose_oracle(const QGate& g, const Qubits& c) {
    const Qubits targets = g.target_qubits();
    if (c.empty()) {
        return shannon(g.matrix(true), sorted(g.qubits()));
    }
    if (targets.size() == 1) {
        return decompose_multi_controlled_zyz(g, c, targets[0]);
    }
    const Qubits ordered = sorted(targets);
    const Eigen::MatrixXcd m = g.matrix_expanded();
    const Gates parts = shannon(m, ordered);
    Gates out;
    for (const QGate& h : parts) {
        const Qubits q = h.qubits();
        if (q.size() == 1) {
            const int type = h.gate_type();
            append(out, (type == RX || type == RY || type == RZ) ? su2(h, c, q[0]) : zyz(h, c, q[0]));
        } else if (h.gate_type() == CZ) {
            append(out, mcp(pi, with(c, q[0]), q[1]));
        } else {
            append(out, mcx(with(c, q[0]), q[1]));
        }
    }
    restore_controlled_phase(out, parts, m, ordered, c);
    return adjoint_if(g.is_dagger(), std::move(out));
}

Gates decompose_other(const QGate& g, const Qubits& c) {
    const Qubits targets = g.target_qubits();
    if (targets.size() == 1) {
        return decompose_multi_controlled_zyz(g, c, targets[0]);
    }
    // The matrix comes in ascending qubit order for two targets; larger gates (a TOFFOLI) are refused
    // by the decomposer.
    const Eigen::MatrixXcd m = g.matrix_expanded();
    const Qubits ordered = targets.size() == 2 ? sorted(targets) : targets;
    const TwoQubitDecomposer decomposer;
    const Gates parts = decomposer.decompose(m, ordered).expanded_gates(false);
    Gates out;
    for (const QGate& h : parts) {
        const Qubits q = h.qubits();
        if (q.size() == 1) {
            append(out, zyz(h, c, q[0]));
        } else {
            append(out, mcp(pi, with(c, q[0]), q[1]));
        }
    }
    restore_controlled_phase(out, parts, m, ordered, c);
    return adjoint_if(g.is_dagger(), std::move(out));
}

// The replacement of one gate on three or more qubits; false for a BARRIER, which stays.
bool replacement_of(const QGate& g, Gates& out) {
    const Qubits c = g.control_qubits();
    const Qubits targets = g.target_qubits();
    const bool daggered = g.is_dagger();
    // Read by the cases that use them only: a BARRIER or an ORACLE may have no target of its own.
    const auto t0 = [&] { return targets.at(0); };
    const auto t1 = [&] { return targets.at(1); };
    const auto theta = [&] { return g.parameters().at(0); };
    switch (g.gate_type()) {
        case X:
            out = decompose_multi_controlled_x(g, c, t0());
            return true;
        case Z:
            out = mcp(pi, c, t0());
            return true;
        case P:
            out = decompose_multi_controlled_phase(g, c, t0());
            return true;
        case RX:
        case RY:
        case RZ:
            out = adjoint_if(daggered, decompose_multi_controlled_su2(g, static_cast<int>(c.size()), c, t0()));
            return true;
        case CNOT:
            out = mcx(with(c, t0()), t1());
            return true;
        case CZ:
            out = mcp(pi, with(c, t0()), t1());
            return true;
        case CU: {
            const QGate u = QGateImplementation::implement(U4, {t1()}, {}, g.parameters());
            out = adjoint_if(daggered, zyz(u, with(c, t0()), t1()));
            return true;
        }
        case CP:
            out = adjoint_if(daggered, mcp(theta(), with(c, t0()), t1()));
            return true;
        case RZZ:
        case RXX:
        case RYY:
        case RZX: {
            const Gates a = mcx(with(c, t0()), t1());
            const Gates b = su2(make_gate_rz(t1(), theta()), c, t1());
            Gates before;
            Gates after;
            if (g.gate_type() == RXX) {
                append(before, zyz(make_gate_h(t0()), c, t0()));
                append(before, zyz(make_gate_h(t1()), c, t1()));
                after = before;
            } else if (g.gate_type() == RYY) {
                append(before, su2(make_gate_rx(t0(), pi / 2), c, t0()));
                append(before, su2(make_gate_rx(t1(), pi / 2), c, t1()));
                append(after, su2(make_gate_rx(t0(), -pi / 2), c, t0()));
                append(after, su2(make_gate_rx(t1(), -pi / 2), c, t1()));
            } else if (g.gate_type() == RZX) {
                before = zyz(make_gate_h(t1()), c, t1());
                after = before;
            }
            Gates list = before;
            append(list, a);
            append(list, b);
            append(list, a);
            append(list, after);
            out = adjoint_if(daggered, std::move(list));
            return true;
        }
        case SWAP: {
            const Gates a = mcx(with(c, t0()), t1());
            Gates list = a;
            append(list, mcx(with(c, t1()), t0()));
            append(list, a);
            out = adjoint_if(daggered, std::move(list));
            return true;
        }
        case ORACLE:
            out = decompose_oracle(g, c);
            return true;
        case BARRIER:
            return false;
        default:
            out = decompose_other(g, c);
            return true;
    }
}

}  // namespace

DAGQCircuit InitPass::operate(const QCircuit& circuit, const TranspilationParameter&) const {
    DAGQCircuit dag;
    dag.from_circuit(decompose_circuit(circuit), false);
    return dag;
}

void InitPass::run_on_dag(DAGQCircuit& dag, const TranspilationParameter&) const { decompose_gates(dag); }

QCircuit InitPass::decompose_circuit(const QCircuit& circuit) {
    QCircuit result;
    result.m_register = circuit.m_register;
    result.m_name = circuit.m_name;
    const std::vector<QGate> gates = circuit.expanded_gates(false);
    // Every large gate is checked as the DAG route checks it before anything is decomposed, so both
    // routes refuse the same gates in the same words.
    for (std::size_t at = 0; at < gates.size(); ++at) {
        if (gates[at].qubits_num() > 2) check_gate_operands(gates[at], "InitPass", at, TypeQubits::in_targets);
    }
    for (const QGate& g : gates) {
        if (g.qubits_num() <= 2 || g.gate_type() == BARRIER) {
            result.append_gate(g);
            continue;
        }
        Gates replacement;
        if (g.gate_type() == ORACLE) {
            replacement = shannon(g.matrix(true), sorted(g.qubits()));
        } else if (g.gate_type() == TOFFOLI && g.m_control_qubits.empty()) {
            const Qubits q = g.qubits();
            replacement = make_toffoli_sequence(q.at(0), q.at(1), q.at(2));
        } else {
            replacement = decompose_gate(g);
        }
        for (QGate& r : replacement) {
            result.append_gate(std::move(r));
        }
    }
    return result;
}

void InitPass::decompose_gates(DAGQCircuit& dag) {
    // The replacements are all worked out before the DAG changes, so a failing one leaves it intact.
    std::vector<std::pair<const DAGVertex*, Gates>> replacements;
    std::size_t total = dag.vertices.size();
    std::size_t position = 0;
    for (const DAGVertex& vertex : dag.vertices) {
        const std::size_t at = position++;
        if (vertex.gate.qubits_num() <= 2) {
            continue;
        }
        // The cases read the type's own qubits from the targets, the controls coming on top.
        check_gate_operands(vertex.gate, "InitPass", at, TypeQubits::in_targets);
        Gates out;
        if (replacement_of(vertex.gate, out)) {
            total += out.size();
            --total;
            replacements.emplace_back(&vertex, std::move(out));
        }
    }
    if (!replacements.empty()) {
        // Refilling the DAG moves every gate; splicing the replacements in would copy each of them.
        // The replacement lists are appended as they stand, with the untouched gates between them
        // gathered into short runs, so no second list of every gate is built.
        std::vector<Gates> parts;
        parts.reserve(2 * replacements.size() + 1);
        Gates run;
        auto next = replacements.begin();
        for (DAGVertex& vertex : dag.vertices) {
            if (next != replacements.end() && next->first == &vertex) {
                if (!run.empty()) {
                    parts.push_back(std::move(run));
                    run = Gates();
                }
                parts.push_back(std::move(next->second));
                ++next;
                continue;
            }
            run.push_back(std::move(vertex.gate));
        }
        if (!run.empty()) {
            parts.push_back(std::move(run));
        }
        // Cleared and refilled, the DAG numbers its vertices 0 .. n-1 along the list.
        dag.clear();
        dag.reserve_index(total);
        for (Gates& part : parts) {
            dag.append_gates(std::move(part), false);
        }
    } else {
        dag.renumber_vertices();
    }
    dag.build();
}

}  // namespace Zelqor3
