/*
 * Turns multi-controlled X, phase, SU(2) and general single-qubit gates into flat lists of one-
 * and two-qubit gates. Low-level helpers append fixed Toffoli, C3X and ladder sequences to a
 * caller's vector. append_mcx picks one of them by control count and, when asked, turns only the
 * span it appended into its adjoint. decompose_multi_controlled_su2 splits the controls into two
 * halves, whose MCX blocks borrow qubits of the other half as ancillas, and interleaves them with
 * W and its adjoint. The phase path peels controls one at a time through the SU(2) path, X is a
 * phase of pi between two H, and the Z-Y-Z path combines a controlled phase with SU(2) rotations.
 */
#include "Transpiler/Init/MultiControlledSU2.h"
#include "Core/QuantumCircuit/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Transpiler/Pass/GateBuilders.h"

namespace Zelqor3 {

using namespace gate_builders;

namespace {

using Complex = std::complex<double>;

// Entry-wise tolerance on the 2x2 matrix, used for the determinant test, the realness of the
// diagonals and the z = -1 special case in general_w_gate.
constexpr double kMatrixTolerance = 1e-10;
// An Euler angle in decompose_multi_controlled_zyz whose size is below this emits no gates at all.
constexpr double kAngleTolerance = 1e-8;

// T with its dagger flag set; this is the T-dagger of every sequence below.
QGate t_dagger(std::size_t qubit) {
    QGate gate = build_t(qubit);
    gate.set_dagger(true);
    return gate;
}

// q0 and q1 are the controls and q2 the target. The H pair on q2 turns the phase pattern built
// there into an X. The closing CNOT, T, T-dagger, CNOT on q0 and q1 add the phase between the
// controls that the target part leaves behind.
void append_toffoli(std::vector<QGate>& out, std::size_t q0, std::size_t q1, std::size_t q2) {
    out.push_back(build_h(q2));
    out.push_back(build_cnot(q1, q2));
    out.push_back(t_dagger(q2));
    out.push_back(build_cnot(q0, q2));
    out.push_back(build_t(q2));
    out.push_back(build_cnot(q1, q2));
    out.push_back(t_dagger(q2));
    out.push_back(build_cnot(q0, q2));
    out.push_back(build_t(q1));
    out.push_back(build_t(q2));
    out.push_back(build_h(q2));
    out.push_back(build_cnot(q0, q1));
    out.push_back(build_t(q0));
    out.push_back(t_dagger(q1));
    out.push_back(build_cnot(q0, q1));
}

// X on q3 under q0..q2 in 31 gates. U1 angles of plus and minus pi/8, spread over all four qubits,
// build the triple-controlled phase, and the H pair on q3 turns it into X.
void append_c3x(std::vector<QGate>& out, std::size_t q0, std::size_t q1, std::size_t q2, std::size_t q3) {
    const double plus = pi / 8;
    const double minus = -pi / 8;
    out.push_back(build_h(q3));
    out.push_back(build_u1(q0, plus));
    out.push_back(build_u1(q1, plus));
    out.push_back(build_u1(q2, plus));
    out.push_back(build_u1(q3, plus));
    out.push_back(build_cnot(q0, q1));
    out.push_back(build_u1(q1, minus));
    out.push_back(build_cnot(q0, q1));
    out.push_back(build_cnot(q1, q2));
    out.push_back(build_u1(q2, minus));
    out.push_back(build_cnot(q0, q2));
    out.push_back(build_u1(q2, plus));
    out.push_back(build_cnot(q1, q2));
    out.push_back(build_u1(q2, minus));
    out.push_back(build_cnot(q0, q2));
    out.push_back(build_cnot(q2, q3));
    out.push_back(build_u1(q3, minus));
    out.push_back(build_cnot(q1, q3));
    out.push_back(build_u1(q3, plus));
    out.push_back(build_cnot(q2, q3));
    out.push_back(build_u1(q3, minus));
    out.push_back(build_cnot(q0, q3));
    out.push_back(build_u1(q3, plus));
    out.push_back(build_cnot(q2, q3));
    out.push_back(build_u1(q3, minus));
    out.push_back(build_cnot(q1, q3));
    out.push_back(build_u1(q3, plus));
    out.push_back(build_cnot(q2, q3));
    out.push_back(build_u1(q3, minus));
    out.push_back(build_cnot(q0, q3));
    out.push_back(build_h(q3));
}

// The ladder of make_mcx_circuit for k >= 4, as a flat list. Relative-phase Toffoli halves walk the
// borrowed ancilla chain; running the action and the reset twice cancels every phase they leave
// and restores the ancillas.
void append_mcx_ladder(std::vector<QGate>& out, std::size_t k, const std::vector<std::size_t>& c,
                       const std::vector<std::size_t>& a, std::size_t t) {
    for (int round = 0; round < 2; ++round) {
        // Each round has this 15-gate Toffoli, 5 gates per descending step (k - 3 steps), the
        // 9-gate block on a[0] and 5 gates per ascending step, which is 10k - 6. Two rounds give
        // 20k - 12; for k = 4 that is 2 * 34 = 68.
        append_toffoli(out, c[k - 1], a[k - 3], t);
        // Descending steps run for i = 1 .. k - 3. Ancilla a[k-2-i] is tied to control c[k-1-i]
        // and to the ancilla below it, a[k-3-i]. For k = 4 this is a single step on a[1] with c[2]
        // and a[0].
        for (std::size_t i = 1; i + 2 < k; ++i) {
            const std::size_t q = a[k - 2 - i];
            out.push_back(build_h(q));
            out.push_back(build_t(q));
            out.push_back(build_cnot(c[k - 1 - i], q));
            out.push_back(t_dagger(q));
            out.push_back(build_cnot(a[k - 3 - i], q));
        }
        // The bottom of the chain is a relative-phase Toffoli from c[0] and c[1] onto a[0], framed
        // by H on a[0].
        const std::size_t a0 = a[0];
        out.push_back(build_h(a0));
        out.push_back(build_t(a0));
        out.push_back(build_cnot(c[0], a0));
        out.push_back(t_dagger(a0));
        out.push_back(build_cnot(c[1], a0));
        out.push_back(build_t(a0));
        out.push_back(build_cnot(c[0], a0));
        out.push_back(t_dagger(a0));
        out.push_back(build_h(a0));
        // Ascending steps run for i = 0 .. k - 4. Each is the exact adjoint of the descending step
        // on the same ancilla a[i + 1] (gates reversed, T and T-dagger swapped), so together they
        // undo the chain above a[0].
        for (std::size_t i = 0; i + 3 < k; ++i) {
            const std::size_t q = a[i + 1];
            out.push_back(build_cnot(a[i], q));
            out.push_back(build_t(q));
            out.push_back(build_cnot(c[i + 2], q));
            out.push_back(t_dagger(q));
            out.push_back(build_h(q));
        }
    }
}

// Throws for a negative k or a k that differs from the number of controls. k = 0 with no controls
// passes, and append_mcx then emits no gates.
void require_control_count(int k, const std::vector<std::size_t>& controls) {
    if (k < 0 || static_cast<std::size_t>(k) != controls.size()) {
        throw std::runtime_error("Decompose error!!!!!!!!");
    }
}

// The gates of make_mcx_circuit, flat (no nested circuit), optionally as their adjoint.
void append_mcx(std::vector<QGate>& out, int k, const std::vector<std::size_t>& c, const std::vector<std::size_t>& a,
                std::size_t t, bool inverse) {
    require_control_count(k, c);
    // Marks the start of this call's gates, so the adjoint below reverses and re-flags only them
    // and leaves what the caller had already appended untouched.
    const std::size_t first = out.size();
    if (k == 1) {
        out.push_back(build_cnot(c[0], t));
    } else if (k == 2) {
        append_toffoli(out, c[0], c[1], t);
    } else if (k == 3) {
        append_c3x(out, c[0], c[1], c[2], t);
    } else if (k >= 4) {
        // The ladder reads a[0] .. a[k - 3], so fewer than k - 2 ancillas are refused before any
        // gate is appended; extra ancillas are ignored.
        if (a.size() < static_cast<std::size_t>(k) - 2) {
            throw std::runtime_error("Decompose error!!!!!!!!");
        }
        append_mcx_ladder(out, static_cast<std::size_t>(k), c, a, t);
    }
    if (inverse) {
        // Reversing the span and toggling every dagger flag gives the adjoint of the appended
        // block.
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
        for (std::size_t i = first; i < out.size(); ++i) {
            out[i].toggle_dagger();
        }
    }
}

// Argument of z in radians from atan2, so it lies within -pi .. pi; it is 0 for z = 0.
double arg_of(const Complex& z) { return std::atan2(z.imag(), z.real()); }

// W for the general branch, and whether the matrix's secondary diagonal is real (no H needed).
QGate general_w_gate(const QGate& gate, std::size_t target, bool& secondary_real) {
    const Eigen::MatrixXcd u = gate.matrix(false);
    const Complex u00 = u(0, 0);
    const Complex u01 = u(0, 1);
    const Complex u10 = u(1, 0);
    const Complex u11 = u(1, 1);
    // A determinant of another phase passes a modulus test yet yields a different gate, so the
    // determinant itself must be 1.
    const Complex d = u00 * u11 - u01 * u10;
    if (std::abs(d - Complex(1.0, 0.0)) > kMatrixTolerance) {
        throw std::runtime_error("Unitary must have determinant 1.");
    }
    const bool main_real = std::fabs(u00.imag()) < kMatrixTolerance && std::fabs(u11.imag()) < kMatrixTolerance;
    secondary_real = std::fabs(u01.imag()) < kMatrixTolerance && std::fabs(u10.imag()) < kMatrixTolerance;
    // Only a matrix with a real main or real secondary diagonal is handled. When both are real the
    // secondary one wins, so no H frame is added.
    if (!main_real && !secondary_real) {
        throw std::runtime_error("Matrix must have one real diagonal.");
    }
    Complex x;
    Complex z;
    // With a real secondary diagonal, x and z are u01 and u11 as they stand. Otherwise they are
    // rebuilt from u01 and u11 for the case the caller wraps in H on the target.
    if (secondary_real) {
        x = u01;
        z = u11;
    } else {
        x = Complex(-u01.real(), 0.0);
        z = u11 - Complex(0.0, u01.imag());
    }
    Eigen::Matrix2cd w;
    // z near -1 makes r zero and the denominator below zero, so W = diag(1, i) is taken instead.
    if (std::hypot(z.real() + 1.0, z.imag()) < kMatrixTolerance) {
        w << Complex(1, 0), Complex(0, 0), Complex(0, 0), Complex(0, 1);
    } else {
        // W = [[alpha, -conj(beta)], [beta, conj(alpha)]]. For example, z = 1 and x = 0 give r =
        // 2, v = 2, a denominator of 4, alpha = 1 and beta = 0, so W is the identity.
        const double r = z.real() + 1.0;
        const double v = std::sqrt(r / 2.0) + 1.0;
        const double denominator = 2.0 * std::sqrt(r * v);
        const Complex alpha(std::sqrt(v / 2.0), z.imag() / denominator);
        const Complex beta(x.real() / denominator, x.imag() / denominator);
        w << alpha, -std::conj(beta), beta, std::conj(alpha);
    }
    return make_gate_u4_from_matrix(target, w);
}

}  // namespace

void adjoint_gate_list(std::vector<QGate>& gates) {
    std::reverse(gates.begin(), gates.end());
    for (QGate& gate : gates) {
        gate.toggle_dagger();
    }
}

std::vector<QGate> make_toffoli_sequence(std::size_t q0, std::size_t q1, std::size_t q2) {
    std::vector<QGate> gates;
    // Reserved for exactly the 15 gates of append_toffoli.
    gates.reserve(15);
    append_toffoli(gates, q0, q1, q2);
    return gates;
}

QCircuit make_c3x_circuit(const std::vector<std::size_t>& qubits) {
    std::vector<QGate> gates;
    gates.reserve(31);
    // qubits.at throws std::out_of_range for fewer than four entries; entries beyond the fourth
    // are ignored.
    append_c3x(gates, qubits.at(0), qubits.at(1), qubits.at(2), qubits.at(3));
    QCircuit circuit;
    for (QGate& gate : gates) {
        circuit.append_gate(std::move(gate));
    }
    return circuit;
}

QCircuit make_mcx_circuit(int k, const std::vector<std::size_t>& controls, const std::vector<std::size_t>& ancillas,
                          std::size_t target) {
    require_control_count(k, controls);
    QCircuit circuit;
    // Only k = 3 comes back as a nested circuit; every other k is appended gate by gate, and k = 0
    // gives an empty circuit.
    if (k == 3) {
        circuit.append_circuit(make_c3x_circuit({controls[0], controls[1], controls[2], target}));
        return circuit;
    }
    std::vector<QGate> gates;
    append_mcx(gates, k, controls, ancillas, target, false);
    for (QGate& gate : gates) {
        circuit.append_gate(std::move(gate));
    }
    return circuit;
}

std::vector<QGate> decompose_multi_controlled_su2(const QGate& gate, int n, const std::vector<std::size_t>& controls,
                                                  std::size_t target) {
    // With zero or one control the gate is returned unchanged.
    if (n < 2) {
        return {gate};
    }
    bool secondary_real = true;
    QGate w = [&] {
        const int type = gate.gate_type();
        // For a rotation, W is the same rotation by minus a quarter of the angle, so RY(0.8) gives
        // W = RY(-0.2). RX uses RZ instead, with an H on the target before and after, since H
        // turns X rotations into Z rotations.
        if (type == RY || type == RZ || type == RX) {
            const double angle = gate.parameters().at(0) * -0.25;
            secondary_real = type != RX;
            return type == RY ? build_ry(target, angle) : build_rz(target, angle);
        }
        return general_w_gate(gate, target, secondary_real);
    }();
    const QGate w_dagger = w.dagger();

    // For n = 5: k1 = 3, k2 = 2, c1 = controls[0..2], a1 = controls[3], c2 = controls[3..4], and
    // a2 is empty. For n = 8: k1 = k2 = 4, a1 = controls[4..5] and a2 = controls[2..3]. Each half
    // borrows its ancillas from the other half's controls, so the target is never one of them.
    const int k1 = static_cast<int>(std::ceil(n * 0.5));
    const int k2 = static_cast<int>(std::floor(n * 0.5));
    const auto slice = [&](int from, int to) {
        // controls[from .. to - 1]; empty when the range is empty.
        std::vector<std::size_t> part;
        for (int i = from; i < to; ++i) {
            part.push_back(controls.at(static_cast<std::size_t>(i)));
        }
        return part;
    };
    const std::vector<std::size_t> c1 = slice(0, k1);
    const std::vector<std::size_t> a1 = k1 > 2 ? slice(k1, 2 * k1 - 2) : std::vector<std::size_t>{};
    const std::vector<std::size_t> c2 = slice(k1, n);
    const std::vector<std::size_t> a2 = k2 > 2 ? slice(k1 - k2 + 2, k1) : std::vector<std::size_t>{};

    std::vector<QGate> out;
    // A capacity estimate only; a longer list still grows.
    out.reserve(static_cast<std::size_t>(40 * n + 16));
    if (!secondary_real) {
        out.push_back(build_h(target));
    }
    // The k1 block is emitted twice as it is and the k2 block once as its adjoint and once as it
    // is, with W and W-dagger between them. This order, inside the optional H frame, is the
    // decomposition.
    append_mcx(out, k1, c1, a1, target, false);
    out.push_back(w);
    append_mcx(out, k2, c2, a2, target, true);
    out.push_back(w_dagger);
    append_mcx(out, k1, c1, a1, target, false);
    out.push_back(w);
    append_mcx(out, k2, c2, a2, target, false);
    out.push_back(w_dagger);
    if (!secondary_real) {
        out.push_back(build_h(target));
    }
    return out;
}

std::vector<QGate> decompose_multi_controlled_phase(const QGate& gate, const std::vector<std::size_t>& controls,
                                                    std::size_t target) {
    // at(0) throws std::out_of_range for a gate without angles.
    const double lambda = gate.parameters().at(0);
    std::vector<std::size_t> remaining = controls;
    const std::size_t m = controls.size();
    std::size_t q = target;
    std::vector<QGate> out;
    // Each step peels one control: P(a) on q under the remaining controls is RZ(a) on q under them,
    // followed by P(a / 2) on the last of them under the others.
    double angle = lambda;
    // Trace for three controls c0, c1, c2: RZ(lambda) on the target under all three, then
    // RZ(lambda / 2) on c2 under c0 and c1, then a single RZ(lambda / 4) on c1 controlled by c0,
    // then P(lambda / 8) on c0 below.
    for (std::size_t i = 0; i < m; ++i) {
        // Two or more remaining controls go through the SU(2) path, which never returns the gate
        // itself for them. The last control becomes a plain controlled RZ.
        if (remaining.size() >= 2) {
            const QGate rz = build_rz(q, angle).control(remaining);
            std::vector<QGate> part =
                decompose_multi_controlled_su2(rz, static_cast<int>(remaining.size()), remaining, q);
            out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
            q = remaining.back();
            remaining.pop_back();
        } else {
            out.push_back(build_rz(q, angle).control(remaining[0]));
            q = remaining[0];
            remaining.clear();
        }
        angle = lambda / std::ldexp(1.0, static_cast<int>(i + 1));
    }
    // The phase left on the last peeled qubit is lambda / 2^m. With no controls this is P(lambda)
    // on the target itself.
    out.push_back(build_p(q, lambda / std::ldexp(1.0, static_cast<int>(m))));
    // A daggered gate gives the adjoint of the whole list rather than a negated lambda.
    if (gate.is_dagger()) {
        adjoint_gate_list(out);
    }
    return out;
}

std::vector<QGate> decompose_multi_controlled_x(const QGate& gate, const std::vector<std::size_t>& controls,
                                                std::size_t target) {
    std::vector<QGate> out;
    // Two and three controls use the fixed sequences. Any other count, zero and one included,
    // becomes Z = P(pi) between two H on the target, since H Z H = X.
    if (controls.size() == 2) {
        out = make_toffoli_sequence(controls[0], controls[1], target);
    } else if (controls.size() == 3) {
        append_c3x(out, controls[0], controls[1], controls[2], target);
    } else {
        std::vector<QGate> phase = decompose_multi_controlled_phase(build_p(target, pi), controls, target);
        // Reserved up front, so the tens of thousands of gates of a long ladder move only once.
        out.reserve(phase.size() + 2);
        out.push_back(build_h(target));
        out.insert(out.end(), std::make_move_iterator(phase.begin()), std::make_move_iterator(phase.end()));
        out.push_back(build_h(target));
    }
    if (gate.is_dagger()) {
        adjoint_gate_list(out);
    }
    return out;
}

std::vector<QGate> decompose_multi_controlled_zyz(const QGate& gate, const std::vector<std::size_t>& controls,
                                                  std::size_t target) {
    const Eigen::MatrixXcd u = gate.matrix_expanded();
    const Complex u00 = u(0, 0);
    const Complex u01 = u(0, 1);
    const Complex u10 = u(1, 0);
    const Complex u11 = u(1, 1);
    const Complex det = u00 * u11 - u01 * u10;
    // alpha is half the determinant's phase, gamma is the Y angle from the moduli of the first
    // column, and beta and delta are the outer Z angles from the phases of u11, u10 and the
    // determinant. For the identity all four are 0 (atan2(0, 0) is 0), so the list comes out
    // empty.
    const double alpha = arg_of(det) / 2.0;
    const double gamma = 2.0 * std::atan2(std::abs(u10), std::abs(u00));
    const double beta = arg_of(u11) + arg_of(u10) - arg_of(det);
    const double delta = arg_of(u11) - arg_of(u10);
    const int m = static_cast<int>(controls.size());

    std::vector<QGate> out;
    const auto append = [&out](std::vector<QGate> part) {
        out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    };
    const auto rotation = [&](QGate rotation_gate) {
        append(decompose_multi_controlled_su2(rotation_gate.control(controls), m, controls, target));
    };
    if (std::fabs(alpha) > kAngleTolerance) {
        // The controlled P(2 alpha) followed by the controlled RZ(-2 alpha) leaves a controlled
        // e^{i alpha} times identity: the gate's global phase, made relative by the controls.
        append(decompose_multi_controlled_phase(build_p(target, 2.0 * alpha).control(controls), controls, target));
        rotation(build_rz(target, -2.0 * alpha));
    }
    // In list order come RZ(delta), RY(gamma), RZ(beta), so the product is RZ(beta) RY(gamma)
    // RZ(delta). For fewer than two controls the SU(2) path returns each controlled rotation
    // itself.
    if (std::fabs(delta) > kAngleTolerance) {
        rotation(build_rz(target, delta));
    }
    if (std::fabs(gamma) > kAngleTolerance) {
        rotation(build_ry(target, gamma));
    }
    if (std::fabs(beta) > kAngleTolerance) {
        rotation(build_rz(target, beta));
    }
    if (gate.is_dagger()) {
        adjoint_gate_list(out);
    }
    return out;
}

}  // namespace Zelqor3
