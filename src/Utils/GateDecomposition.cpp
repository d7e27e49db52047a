/*
 * Breaks a gate on many qubits into one- and two-qubit gates. decompose_gate sorts the gate by
 * type: one-qubit operations and the fixed two-qubit gates become calls to multi_controlled_u,
 * whose ladder of singly controlled roots of u needs no ancilla, and every other type goes to the
 * Shannon decomposition. The ladders recurse through prefix_ladder into multi_controlled_rx_pi on
 * ever shorter prefixes of the qubit list, and the finished circuit is flattened into a gate list.
 */
#include "Utils/GateDecomposition.h"

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/MathConstants.h"
#include "Transpiler/Decomposition.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

namespace Zelqor3 {

namespace {

using cd = std::complex<double>;

// The root orders are 32-bit: 2^(n-2) must fit.
constexpr std::size_t max_ladder_qubits = 32;

struct U4Angles {
    double alpha, beta, gamma, delta;
};

// Z, Y, X, -Y and H in U4 form; each is Hermitian.
constexpr U4Angles angles_a{pi / 2, pi, 0, 0};
constexpr U4Angles angles_b{-pi / 2, 2 * pi, pi, 0};
constexpr U4Angles angles_c{-pi / 2, pi, pi, 0};
constexpr U4Angles angles_d{pi / 2, 2 * pi, pi, 0};
constexpr U4Angles angles_e{pi / 2, 0, pi / 2, pi};

// An empty list has no target, and more than 32 qubits would push the root orders below past what
// an int32_t holds.
void check_ladder(const std::vector<std::size_t>& q) {
    if (q.empty() || q.size() > max_ladder_qubits) {
        throw std::runtime_error("multi-controlled gate needs 1 to 32 qubits");
    }
}

// 2^k as a double; the k % 64 only keeps the shift defined, since callers pass k of at most 30.
double power_of_two(std::size_t k) { return static_cast<double>(std::uint64_t(1) << (k % 64)); }

// 2^k for k up to 30, the largest order a 32-qubit ladder asks for (n - 2 with n = 32); 2^31 would
// not fit a positive int32_t.
std::int32_t root_order(std::size_t k) { return static_cast<std::int32_t>(std::uint32_t(1) << k); }

Eigen::Matrix2cd adjoint_u4(const U4Angles& a) {
    return make_gate_u4_params(0, a.alpha, a.beta, a.gamma, a.delta).dagger().matrix(true);
}

// l^(1/p) on the principal branch; a real negative l takes the side given by the sign of its zero
// imaginary part.
cd principal_root(const cd& l, std::int32_t p) {
    const double u = 1.0 / p;
    const double x = l.real();
    const double y = l.imag();
    // A nonzero imaginary part, or a NaN, takes the polar form |l|^(1/p) at angle arg(l)/p.
    if (y != 0.0 || std::isnan(y)) {
        return std::exp(cd(u * std::log(std::abs(l)), u * std::atan2(y, x)));
    }
    // On the non-negative real axis pow keeps the root real, with the sign of l's zero imaginary
    // part.
    if (x >= 0.0) {
        return cd(std::pow(x, u), std::copysign(0.0, y));
    }
    // Example: l = -1, p = 2 gives i when the imaginary part is +0 and -i when it is -0.
    const double magnitude = std::pow(-x, u);
    return std::signbit(y) ? magnitude * std::exp(cd(0.0, -u * pi)) : magnitude * std::exp(cd(0.0, u * pi));
}

QCircuit inverted(QCircuit c, bool invert) {
    if (invert) {
        c.toggle_dagger();
    }
    return c;
}

}  // namespace

QGate make_gate_u4_params(std::size_t qubit, double alpha, double beta, double gamma, double delta) {
    return QGateImplementation::implement(U4, {qubit}, {}, {alpha, beta, gamma, delta});
}

QGate controlled_root_gate(std::size_t target, std::size_t control, const Eigen::Matrix2cd& u, std::int32_t p) {
    // The Schur vectors are orthonormal even where the eigenvalues nearly coincide (a gate close to
    // the identity), where eigenvectors from a general eigensolver need not be; for a unitary u the
    // triangular factor is diagonal up to rounding.
    const Eigen::ComplexSchur<Eigen::Matrix2cd> schur(u, true);
    const Eigen::Matrix2cd& v = schur.matrixU();
    Eigen::Matrix2cd root = Eigen::Matrix2cd::Zero();
    root(0, 0) = principal_root(schur.matrixT()(0, 0), p);
    root(1, 1) = principal_root(schur.matrixT()(1, 1), p);
    // w = v * diag(t00^(1/p), t11^(1/p)) * v^H, so w to the p-th power gives back u; p = 1 returns
    // u itself.
    const Eigen::Matrix2cd w = v * root * v.adjoint();
    return make_gate_u4_from_matrix(target, w).control(control);
}

// For q = (q0, ..., qm), appends RX(pi / 2^(m-i)) on qm controlled by qi for i = 1 to m - 1; q0
// gets nothing here. Example: four qubits give RX(pi/4) controlled by q1 and RX(pi/2) controlled
// by q2; two qubits give an empty circuit.
QCircuit rx_root_ladder(const std::vector<std::size_t>& q, bool invert) {
    QCircuit c;
    const std::size_t m = q.empty() ? 0 : q.size() - 1;
    for (std::size_t i = 1; i < m; ++i) {
        c.append_gate(make_gate_rx(q[m], pi / power_of_two(m - i)).control(q[i]));
    }
    return inverted(std::move(c), invert);
}

// Applies multi_controlled_rx_pi to each prefix of q of length 2 up to n - 1, shortest first;
// fewer than three qubits give nothing. Example: four qubits give the prefixes (q0, q1) and (q0,
// q1, q2).
QCircuit prefix_ladder(const std::vector<std::size_t>& q, bool invert) {
    QCircuit c;
    for (std::size_t i = 0; i + 3 <= q.size(); ++i) {
        c.append_circuit(multi_controlled_rx_pi(std::vector<std::size_t>(q.begin(), q.begin() + i + 2)));
    }
    return inverted(std::move(c), invert);
}

QCircuit multi_controlled_rx_pi(const std::vector<std::size_t>& q) {
    check_ladder(q);
    QCircuit c;
    if (q.size() == 1) {
        c.append_gate(make_gate_rx(q[0], pi));
        return c;
    }
    // Example n = 2: both ladders are empty and only RX(pi) on q1 controlled by q0 remains, as pi
    // / 2^0 = pi; n = 3 uses RX(pi/2) controlled by q0 here.
    const std::size_t n = q.size();
    c.append_circuit(prefix_ladder(q, true));
    c.append_circuit(rx_root_ladder(q, true));
    c.append_circuit(prefix_ladder(q, false));
    c.append_gate(make_gate_rx(q[n - 1], pi / power_of_two(n - 2)).control(q[0]));
    c.append_circuit(rx_root_ladder(q, false));
    return c;
}

QCircuit u_root_ladder(const std::vector<std::size_t>& q, const Eigen::Matrix2cd& u, bool invert) {
    QCircuit c;
    const std::size_t m = q.empty() ? 0 : q.size() - 1;
    for (std::size_t i = 1; i < m; ++i) {
        c.append_gate(controlled_root_gate(q[m], q[i], u, root_order(m - i)));
    }
    return inverted(std::move(c), invert);
}

// The same ladder as multi_controlled_rx_pi, but with roots of u of order 2^(m-i) in place of the
// RX angles; the prefix steps still use RX(pi). For two qubits only u controlled by q0 remains,
// since the order-1 root is u itself.
QCircuit multi_controlled_u(const std::vector<std::size_t>& q, const Eigen::Matrix2cd& u) {
    check_ladder(q);
    QCircuit c;
    if (q.size() == 1) {
        c.append_gate(make_gate_u4_from_matrix(q[0], u));
        return c;
    }
    const std::size_t n = q.size();
    c.append_circuit(prefix_ladder(q, true));
    c.append_circuit(u_root_ladder(q, u, true));
    c.append_circuit(prefix_ladder(q, false));
    c.append_gate(controlled_root_gate(q[n - 1], q[0], u, root_order(n - 2)));
    c.append_circuit(u_root_ladder(q, u, false));
    return c;
}

std::vector<QGate> decompose_gate(const QGate& gate) {
    const std::vector<std::size_t> qubits = gate.qubits();
    // The controls, then the targets reversed: this list ends with the first target, so
    // multi_controlled_u, which acts on the last entry, targets it.
    std::vector<std::size_t> reversed_qubits = gate.control_qubits();
    const std::vector<std::size_t> targets = gate.target_qubits();
    reversed_qubits.insert(reversed_qubits.end(), targets.rbegin(), targets.rend());
    const int type = gate.gate_type();
    const bool dagger = gate.is_dagger();

    QCircuit out;
    switch (type) {
        case I:
        case BARRIER:
            break;
        case X:
        case Y:
        case Z:
        case X1:
        case Y1:
        case Z1:
        case H:
        case T:
        case S:
        case RX:
        case RY:
        case RZ:
        case RPHI:
        case U1:
        case U2:
        case U3:
        case U4: {
            // The matrix is read with false and adjointed here for a daggered gate, then every
            // qubit before the last one controls it.
            Eigen::Matrix2cd m = gate.matrix(false);
            if (dagger) {
                m = m.adjoint().eval();
            }
            out.append_circuit(multi_controlled_u(qubits, m));
            break;
        }
        case CNOT:
            out = multi_controlled_u(qubits, Eigen::Matrix2cd(make_gate_x(0).matrix(true)));
            break;
        case CZ:
            out = multi_controlled_u(qubits,
                                     Eigen::Matrix2cd(QGateImplementation::implement(Z, {0}, {}, {}).matrix(true)));
            break;
        case CU: {
            const std::vector<double> p = gate.parameters();
            // at() throws std::out_of_range for fewer than four parameters; the dagger toggles the
            // finished circuit.
            out = multi_controlled_u(
                qubits, Eigen::Matrix2cd(make_gate_u4_params(0, p.at(0), p.at(1), p.at(2), p.at(3)).matrix(true)));
            out = inverted(std::move(out), dagger);
            break;
        }
        case CP: {
            // Controlled diag(1, e^(i*phi)); phi = pi gives diag(1, -1), a controlled Z.
            Eigen::Matrix2cd p = Eigen::Matrix2cd::Identity();
            p(1, 1) = std::exp(cd(0.0, gate.parameters().at(0)));
            out = inverted(multi_controlled_u(qubits, p), dagger);
            break;
        }
        case SWAP: {
            // Three multi-controlled X steps with the targets' roles alternating, the well-known
            // three-CNOT swap, each keeping the gate's own controls.
            const Eigen::Matrix2cd x = make_gate_x(0).matrix(false);
            out.append_circuit(multi_controlled_u(qubits, x));
            out.append_circuit(multi_controlled_u(reversed_qubits, x));
            out.append_circuit(multi_controlled_u(qubits, x));
            out = inverted(std::move(out), dagger);
            break;
        }
        case ISWAP:
            out.append_circuit(multi_controlled_u(qubits, adjoint_u4(angles_a)));
            out.append_circuit(multi_controlled_u(qubits, adjoint_u4(angles_b)));
            out.append_circuit(multi_controlled_u(reversed_qubits, adjoint_u4(angles_c)));
            out.append_circuit(multi_controlled_u(qubits, adjoint_u4(angles_d)));
            out = inverted(std::move(out), dagger);
            break;
        case SQISWAP:
            // This order multiplies out to SQISWAP itself; the opposite order would give its adjoint.
            out.append_circuit(multi_controlled_u(qubits, adjoint_u4(angles_b)));
            out.append_circuit(multi_controlled_u(reversed_qubits, adjoint_u4(angles_e)));
            out.append_circuit(multi_controlled_u(qubits, adjoint_u4(angles_d)));
            out.append_circuit(multi_controlled_u(qubits, adjoint_u4(angles_a)));
            out = inverted(std::move(out), dagger);
            break;
        default: {
            // The full matrix goes to the Shannon decomposition over the qubit indices in
            // ascending order.
            QSDecomposition shannon;
            std::vector<std::size_t> sorted = qubits;
            std::sort(sorted.begin(), sorted.end());
            out = shannon.decompose(gate.matrix(true), sorted, qsd, true);
            break;
        }
    }
    return out.expanded_gates(false);
}

}  // namespace Zelqor3
