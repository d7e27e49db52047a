/*
 * Synthesises a two-qubit unitary from CZ gates and one-qubit U4 gates. The constructor takes the
 * Weyl decomposition of CZ as the basis and precomputes products of fixed matrices with the basis
 * factors; the two- and three-use factor builders join these to the target's own Weyl factors.
 * decompose picks the number of CZ uses by the fidelity of the traces, builds 2 * uses + 2
 * one-qubit factors and interleaves them with the CZ gates, leaving out factors that are the
 * identity up to phase.
 */
#include "Utils/TwoQubitDecomposer.h"

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/MathConstants.h"
#include "Utils/WeylSpecialisation.h"

#include <cmath>
#include <stdexcept>

namespace Zelqor3 {

namespace {

using cd = std::complex<double>;

constexpr double identity_tolerance = 1e-12;

// Copies a dynamic matrix into a fixed 2x2 one; the source must already be 2x2.
Eigen::Matrix2cd as_fixed(const Eigen::MatrixXcd& m) { return m; }

// The identity test of the decomposer, on fixed 2x2 factors without any allocation.
bool is_identity_up_to_phase(const Eigen::Matrix2cd& m) {
    // For a 2x2 unitary |trace| reaches 2 only at e^(i*t) * I, so the test is |1 - |trace| / 2| <
    // 1e-12.
    const cd trace = m(0, 0) + m(1, 1);
    return std::abs(1.0 - std::abs(trace) / 2.0) < identity_tolerance;
}

Eigen::Matrix2cd scaled(cd s, Eigen::Matrix2cd m) { return s * m; }

}  // namespace

TwoQubitDecomposer::TwoQubitDecomposer() {
    const Eigen::MatrixXcd cz = make_gate_cz(0, 1).matrix(true);
    // precompute reads basis.b and the basis factors, so it must follow this call.
    basis.compute(cz, 1e-15);
    precompute();
}

TwoQubitDecomposer::~TwoQubitDecomposer() {
    // Releases the heap storage of each dynamic matrix.
    for (Eigen::MatrixXcd& m : precomputed) {
        m.resize(0, 0);
    }
}

void TwoQubitDecomposer::precompute() {
    const double b = basis.b;
    const cd i(0.0, 1.0);
    const cd s = 1.0 / std::sqrt(2.0);
    const cd p = cd(1.0, 0.0) / cd(1.0, 1.0);
    const cd m = cd(1.0, 0.0) / cd(1.0, -1.0);
    const cd em = std::exp(cd(0.0, -b));
    const cd ep = std::exp(cd(0.0, b));
    const cd em2 = std::exp(cd(0.0, -2.0 * b));
    const cd ep2 = std::exp(cd(0.0, 2.0 * b));

    // Fixed 2x2 matrices in the basis parameter b; p and m stand for 1/(1+i) and 1/(1-i).
    const Eigen::Matrix2cd f1 = scaled(p, (Eigen::Matrix2cd() << -i * em, em, -i * ep, -ep).finished());
    const Eigen::Matrix2cd f2 = scaled(s, (Eigen::Matrix2cd() << i * em, -em, ep, -i * ep).finished());
    const Eigen::Matrix2cd f3 = scaled(p, (Eigen::Matrix2cd() << i, i, -1.0, 1.0).finished());
    const Eigen::Matrix2cd f4 = scaled(s, (Eigen::Matrix2cd() << i, 1.0, -1.0, -i).finished());
    const Eigen::Matrix2cd f5 = scaled(s, (Eigen::Matrix2cd() << 1.0 + i * std::cos(2 * b), i * std::sin(2 * b),
                                           i * std::sin(2 * b), 1.0 - i * std::cos(2 * b))
                                              .finished());
    const Eigen::Matrix2cd f6 = scaled(m, (Eigen::Matrix2cd() << -i * em2, em2, i * ep2, ep2).finished());
    const Eigen::Matrix2cd f7 = scaled(s, (Eigen::Matrix2cd() << 1.0, -1.0, 1.0, 1.0).finished());
    const Eigen::Matrix2cd f8 = (Eigen::Matrix2cd() << 0.0, 1.0, -1.0, 0.0).finished();
    const Eigen::Matrix2cd f9 = scaled(s, (Eigen::Matrix2cd() << em, em, -ep, ep).finished());
    const Eigen::Matrix2cd f10 = (Eigen::Matrix2cd() << i * ep, 0.0, 0.0, -i * em).finished();
    const Eigen::Matrix2cd f11 = scaled(m, (Eigen::Matrix2cd() << ep, -em, -i * ep, -i * em).finished());
    const Eigen::Matrix2cd& d = i_pauli_z;

    // Adjoints of the basis's outer factors, folded into the products below so the factor builders
    // need fewer multiplications.
    const Eigen::Matrix2cd k1l_h = as_fixed(basis.k1l).adjoint();
    const Eigen::Matrix2cd k1r_h = as_fixed(basis.k1r).adjoint();
    const Eigen::Matrix2cd k2l_h = as_fixed(basis.k2l).adjoint();
    const Eigen::Matrix2cd k2r_h = as_fixed(basis.k2r).adjoint();

    // Entries 0 to 10 serve the three-use factors and 11 to 18 the two-use ones; 14, 16, 17 and 18
    // repeat the products of 6, 8, 9 and 10.
    precomputed[0] = f9 * k1l_h;
    precomputed[1] = f10 * k1r_h;
    precomputed[2] = (k2l_h * f5) * k1l_h;
    precomputed[3] = k2r_h * f11;
    precomputed[4] = f6 * k1r_h;
    precomputed[5] = k2l_h * f7;
    precomputed[6] = f1 * k1l_h;
    precomputed[7] = k2r_h * f8;
    precomputed[8] = f2 * k1r_h;
    precomputed[9] = k2l_h * f3;
    precomputed[10] = k2r_h * f4;
    precomputed[11] = f3.adjoint() * k1l_h;
    precomputed[12] = (f4.adjoint() * d) * k1r_h;
    precomputed[13] = k2l_h * f1.adjoint();
    precomputed[14] = f1 * k1l_h;
    precomputed[15] = (k2r_h * d) * f2.adjoint();
    precomputed[16] = f2 * k1r_h;
    precomputed[17] = k2l_h * f3;
    precomputed[18] = k2r_h * f4;
}

std::array<std::complex<double>, 4> TwoQubitDecomposer::traces(const WeylDecomposition& w) const {
    // Entry k is the trace for k uses: the first uses the target's a, b, c alone, the second sets
    // them against the basis's b, the third depends only on c, and three uses always reach trace
    // 4.
    const double bb = basis.b;
    return {
        4.0 * cd(std::cos(w.a) * std::cos(w.b) * std::cos(w.c), std::sin(w.a) * std::sin(w.b) * std::sin(w.c)),
        4.0 * cd(std::cos(quarter_pi - w.a) * std::cos(bb - w.b) * std::cos(w.c),
                 std::sin(quarter_pi - w.a) * std::sin(bb - w.b) * std::sin(w.c)),
        cd(4.0 * std::cos(w.c), 0.0),
        cd(4.0, 0.0),
    };
}

TwoQubitFactorList TwoQubitDecomposer::factors_for_0_uses(const WeylDecomposition& w) const {
    // No CZ: the right factors merge into one gate on qubits[0] and the left ones into one on
    // qubits[1].
    return {as_fixed(w.k1r * w.k2r), as_fixed(w.k1l * w.k2l)};
}

TwoQubitFactorList TwoQubitDecomposer::factors_for_1_use(const WeylDecomposition& w) const {
    // One CZ: the target's outer factors are joined to the adjoints of the basis's, so the basis
    // CZ sits between them.
    return {
        as_fixed(basis.k2r.adjoint() * w.k2r),
        as_fixed(basis.k2l.adjoint() * w.k2l),
        as_fixed(w.k1r * basis.k1r.adjoint()),
        as_fixed(w.k1l * basis.k1l.adjoint()),
    };
}

TwoQubitFactorList TwoQubitDecomposer::factors_for_2_uses(const WeylDecomposition& w) const {
    const auto& p = precomputed;
    // The rotations carry only the target's b and a; c is dropped, matching the two-use trace 4
    // cos(c).
    return {
        as_fixed(p[18] * w.k2r),
        as_fixed(p[17] * w.k2l),
        as_fixed((p[15] * rz_matrix(2 * w.b)) * p[16]),
        as_fixed((p[13] * rz_matrix(-2 * w.a)) * p[14]),
        as_fixed(w.k1r * p[12]),
        as_fixed(w.k1l * p[11]),
    };
}

TwoQubitFactorList TwoQubitDecomposer::factors_for_3_uses(const WeylDecomposition& w) const {
    const auto& p = precomputed;
    // The pair before the third CZ puts the c rotation on qubits[0] and the fixed p[2] on
    // qubits[1].
    return {
        as_fixed(p[10] * w.k2r),
        as_fixed(p[9] * w.k2l),
        as_fixed((p[7] * rz_matrix(2 * w.b)) * p[8]),
        as_fixed((p[5] * rz_matrix(-2 * w.a)) * p[6]),
        as_fixed((p[3] * rz_matrix(-2 * w.c)) * p[4]),
        as_fixed(p[2]),
        as_fixed(w.k1r * p[1]),
        as_fixed(w.k1l * p[0]),
    };
}

QCircuit TwoQubitDecomposer::decompose(const Eigen::MatrixXcd& target, const std::vector<std::size_t>& qubits) const {
    if (target.rows() != 4 || target.cols() != 4) {
        throw std::invalid_argument("Expected a 4x4 matrix for target.");
    }
    // Two gates on one qubit, or a read past a short list, would give a circuit for another unitary.
    if (qubits.size() < 2 || qubits[0] == qubits[1]) {
        throw std::invalid_argument("Expected two distinct qubits for target.");
    }
    const WeylDecomposition w(target, 1e-15);
    const std::array<cd, 4> t = traces(w);
    int uses = 0;
    double best = 0.0;
    for (int k = 0; k < 4; ++k) {
        const double magnitude = std::hypot(t[k].real(), t[k].imag());
        // Fidelity (|t|^2 + 4) / 20 runs from 0.2 at t = 0 to 1 at |t| = 4. A later count wins
        // only when strictly better, so ties go to fewer CZ gates. Example: c = 0 makes the
        // two-use trace exactly 4, so such a target gets at most two uses.
        const double fidelity = (magnitude * magnitude + 4.0) / 20.0;
        if (k == 0) {
            best = fidelity;
        } else if (fidelity > best) {
            best = fidelity;
            uses = k;
        }
    }

    TwoQubitFactorList factors;
    switch (uses) {
        case 0:
            factors = factors_for_0_uses(w);
            break;
        case 1:
            factors = factors_for_1_use(w);
            break;
        case 2:
            factors = factors_for_2_uses(w);
            break;
        default:
            factors = factors_for_3_uses(w);
            break;
    }

    QCircuit out;
    // Each CZ used brings the basis's global phase, which is taken off; two uses add pi, a factor
    // of -1.
    double phase = w.global_phase - static_cast<double>(uses) * basis.global_phase;
    if (uses == 2) {
        phase += pi;
    }
    // A CZ is emitted for every use, even when both factors before it are left out.
    for (int k = 0; k < uses; ++k) {
        if (!is_identity_up_to_phase(factors[2 * k])) {
            out.append_gate(make_gate_u4_from_matrix(qubits[0], factors[2 * k]));
        }
        if (!is_identity_up_to_phase(factors[2 * k + 1])) {
            out.append_gate(make_gate_u4_from_matrix(qubits[1], factors[2 * k + 1]));
        }
        out.append_gate(make_gate_cz(qubits[0], qubits[1]));
    }
    if (!is_identity_up_to_phase(factors[2 * uses])) {
        out.append_gate(make_gate_u4_from_matrix(qubits[0], factors[2 * uses]));
    }
    // The global phase rides on the last factor.
    const Eigen::Matrix2cd last = cd(std::cos(phase), std::sin(phase)) * factors[2 * uses + 1];
    if (!is_identity_up_to_phase(last)) {
        out.append_gate(make_gate_u4_from_matrix(qubits[1], last));
    }
    return out;
}

const TwoQubitDecomposer& shared_two_qubit_decomposer() {
    // A function-local static, built once on the first call; the language makes its initialisation
    // thread-safe.
    static const TwoQubitDecomposer instance;
    return instance;
}

bool matrix_equal_up_to_phase(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b, double tol) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) {
        throw std::invalid_argument("Matrices A and B must have the same dimensions.");
    }
    // s is the trace of b^H a; for n x n unitaries |s| = n only when a is a phase times b. Empty
    // matrices give 0 / 0, a NaN, so the comparison fails and the result is false.
    const cd s = a.size() == 0 ? cd(0.0) : a.cwiseProduct(b.conjugate()).sum();
    return std::abs(1.0 - std::abs(s) / static_cast<double>(a.rows())) < tol;
}

}  // namespace Zelqor3
