/*
 * Translates one-qubit gates into other one-qubit bases, each rule reading the gate's qubit and
 * angles and returning the replacement list. The X1-based and U3 Euler rules bring angles into [0,
 * 2pi) and take a shorter sequence when the angle lies within 1e-6 of 0, pi/2, pi or 3pi/2,
 * falling back to two quarter turns between Z rotations otherwise. The two U3 Euler rules share
 * one template that differs only in how the quarter and half X turns are built. The remaining
 * rules are direct rewrites into U1, U2, U3, U4, RX or RY with fixed or reordered angles.
 */
#include <cmath>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/MathConstants.h"
#include "Transpiler/Pass/GateBuilders.h"
#include "Transpiler/Translation/TranslationFunctions.h"
#include "Transpiler/Translation/TranslationOperands.h"

namespace Zelqor3 {

using namespace gate_builders;
using namespace translation_gates;

namespace {

constexpr double kTwoPi = 2 * pi;
// Angles this close to a quarter turn take the shorter forms.
constexpr double kSnap = 1e-6;

std::size_t qubit_of(const QGate& gate) { return qubit_at(gate, 0); }

// The angle brought into [0, 2pi).
double normalise(double angle) {
    // fmod keeps the angle's sign, so a negative remainder is shifted up by 2pi; e.g. -pi/2 stays
    // -pi/2 after fmod and becomes 3pi/2.
    double r = std::fmod(angle, kTwoPi);
    if (r < 0) {
        r += kTwoPi;
    }
    return r;
}

// Absolute difference below kSnap; callers pass the normalised angle first.
bool near(double normalised, double value) { return std::fabs(normalised - value) < kSnap; }

// The Euler form shared by the two U3 translations; `half_turn` and `quarter_turn` are the X-axis
// rotations by pi/2 and pi of the target basis.
template <typename QuarterTurn, typename HalfTurn>
std::vector<QGate> translate_u3_euler(const QGate& gate, QuarterTurn quarter_turn, HalfTurn half_turn) {
    // Only a U3 is expanded; any other type yields an empty list.
    if (gate.gate_type() != U3) {
        return {};
    }
    // e, h and l are the U3's theta, phi and lambda, each normalised before the snap tests.
    const std::size_t q = qubit_of(gate);
    const double e = normalise(angle_at(gate, 0));
    const double h = normalise(angle_at(gate, 1));
    const double l = normalise(angle_at(gate, 2));
    // With theta 0 the gate is a pure Z rotation by phi + lambda, so one RZ stands for it.
    if (near(e, 0)) {
        return gate_list(build_rz(q, l + h));
    }
    if (near(e, pi / 2)) {
        return gate_list(build_rz(q, l - pi / 2), quarter_turn(q), build_rz(q, h + pi / 2));
    }
    if (near(e, pi)) {
        return gate_list(build_rz(q, l), half_turn(q), build_rz(q, h + pi));
    }
    if (near(e, 3 * pi / 2)) {
        return gate_list(build_rz(q, l + pi / 2), quarter_turn(q), build_rz(q, h - pi / 2));
    }
    // General case: RZ(lambda), quarter turn, RZ(theta + pi), quarter turn, RZ(phi + pi); e.g.
    // theta = 1 gives a middle RZ of 1 + pi.
    return gate_list(build_rz(q, l), quarter_turn(q), build_rz(q, e + pi), quarter_turn(q), build_rz(q, h + pi));
}

}  // namespace

std::vector<QGate> translate_u3_to_rz_rx(const QGate& gate) {
    return translate_u3_euler(
        gate, [](std::size_t q) { return build_rx(q, pi / 2); }, [](std::size_t q) { return build_rx(q, pi); });
}

std::vector<QGate> translate_u3_to_rphi_rz(const QGate& gate) {
    return translate_u3_euler(
        gate, [](std::size_t q) { return build_rphi(q, pi / 2, 0); },
        [](std::size_t q) { return build_rphi(q, pi, 0); });
}

std::vector<QGate> translate_u3_to_u4(const QGate& gate) {
    // The U4 angles are (phase, phi, theta, lambda): the U3's theta, phi and lambda are placed
    // second, first and third of the last three, with phase 0.
    return gate_list(QGateImplementation::implement(U4, {qubit_of(gate)}, {},
                                                    {0, angle_at(gate, 1), angle_at(gate, 0), angle_at(gate, 2)}));
}

std::vector<QGate> translate_h_to_rz_x1(const QGate& gate) {
    const std::size_t q = qubit_of(gate);
    return gate_list(build_rz(q, pi / 2), build_x1(q), build_rz(q, pi / 2));
}

std::vector<QGate> translate_s_to_rz(const QGate& gate) { return gate_list(build_rz(qubit_of(gate), pi / 2)); }

std::vector<QGate> translate_t_to_rz(const QGate& gate) { return gate_list(build_rz(qubit_of(gate), pi / 4)); }

std::vector<QGate> translate_p_to_rz(const QGate& gate) {
    return gate_list(build_rz(qubit_of(gate), angle_at(gate, 0)));
}

std::vector<QGate> translate_x_to_x1(const QGate& gate) {
    const std::size_t q = qubit_of(gate);
    // X1 is the quarter turn RX(pi/2), so two of them make the half turn X.
    return gate_list(build_x1(q), build_x1(q));
}

std::vector<QGate> translate_y_to_rz_x1(const QGate& gate) {
    const std::size_t q = qubit_of(gate);
    return gate_list(build_rz(q, -pi), build_x1(q), build_x1(q));
}

std::vector<QGate> translate_z_to_rz(const QGate& gate) { return gate_list(build_rz(qubit_of(gate), -pi)); }

std::vector<QGate> translate_i_to_u1(const QGate& gate) { return gate_list(build_u1(qubit_of(gate), 0)); }

std::vector<QGate> translate_y1_to_rz_x1(const QGate& gate) {
    const std::size_t q = qubit_of(gate);
    return gate_list(build_rz(q, -pi / 2), build_x1(q), build_rz(q, pi / 2));
}

std::vector<QGate> translate_rx_to_rz_x1(const QGate& gate) {
    const std::size_t q = qubit_of(gate);
    const double d = normalise(angle_at(gate, 0));
    // A zero rotation emits nothing; pi/2 and pi take one and two X1 gates, and 3pi/2 puts one X1
    // between two RZ(-pi).
    if (near(d, 0)) {
        return {};
    }
    if (near(d, pi / 2)) {
        return gate_list(build_x1(q));
    }
    if (near(d, pi)) {
        return gate_list(build_x1(q), build_x1(q));
    }
    if (near(d, 3 * pi / 2)) {
        return gate_list(build_rz(q, -pi), build_x1(q), build_rz(q, -pi));
    }
    // General case, e.g. d = 1: RZ(pi/2), X1, RZ(1 + pi), X1, RZ(5pi/2).
    return gate_list(build_rz(q, pi / 2), build_x1(q), build_rz(q, d + pi), build_x1(q), build_rz(q, 5 * pi / 2));
}

std::vector<QGate> translate_ry_to_rz_x1(const QGate& gate) {
    const std::size_t q = qubit_of(gate);
    const double d = normalise(angle_at(gate, 0));
    // A zero rotation emits nothing; the quarter and three-quarter turns conjugate one X1 by
    // opposite RZ quarter turns, in opposite orders.
    if (near(d, 0)) {
        return {};
    }
    if (near(d, pi / 2)) {
        return gate_list(build_rz(q, -pi / 2), build_x1(q), build_rz(q, pi / 2));
    }
    if (near(d, pi)) {
        return gate_list(build_rz(q, -pi), build_x1(q), build_x1(q));
    }
    if (near(d, 3 * pi / 2)) {
        return gate_list(build_rz(q, pi / 2), build_x1(q), build_rz(q, -pi / 2));
    }
    // General case, e.g. d = 1: RZ(-pi), X1, RZ(pi - 1), X1.
    return gate_list(build_rz(q, -pi), build_x1(q), build_rz(q, pi - d), build_x1(q));
}

std::vector<QGate> translate_rphi_to_u3(const QGate& gate) {
    // The U3 is fitted to the RPHI's matrix rather than built from its angles.
    return gate_list(make_gate_u3_from_matrix(qubit_of(gate), gate.matrix(false)));
}

std::vector<QGate> translate_rz_to_u1(const QGate& gate) {
    return gate_list(build_u1(qubit_of(gate), angle_at(gate, 0)));
}

std::vector<QGate> translate_z_to_u1(const QGate& gate) { return gate_list(build_u1(qubit_of(gate), pi)); }

std::vector<QGate> translate_t_to_u1(const QGate& gate) { return gate_list(build_u1(qubit_of(gate), pi / 4)); }

std::vector<QGate> translate_s_to_u1(const QGate& gate) { return gate_list(build_u1(qubit_of(gate), pi / 2)); }

std::vector<QGate> translate_u1_to_u3(const QGate& gate) {
    return gate_list(build_u3(qubit_of(gate), 0, 0, angle_at(gate, 0)));
}

std::vector<QGate> translate_u2_to_u3(const QGate& gate) {
    return gate_list(build_u3(qubit_of(gate), pi / 2, angle_at(gate, 0), angle_at(gate, 1)));
}

std::vector<QGate> translate_u4_to_u3(const QGate& gate) {
    // The U4's global phase (its first angle) is dropped.
    return gate_list(build_u3(qubit_of(gate), angle_at(gate, 2), angle_at(gate, 1), angle_at(gate, 3)));
}

std::vector<QGate> translate_y_to_u3(const QGate& gate) {
    return gate_list(build_u3(qubit_of(gate), pi, pi / 2, pi / 2));
}

std::vector<QGate> translate_ry_to_u3(const QGate& gate) {
    return gate_list(build_u3(qubit_of(gate), angle_at(gate, 0), 0, 0));
}

std::vector<QGate> translate_x_to_u3(const QGate& gate) { return gate_list(build_u3(qubit_of(gate), pi, 0, pi)); }

std::vector<QGate> translate_rx_to_u3(const QGate& gate) {
    return gate_list(build_u3(qubit_of(gate), angle_at(gate, 0), -pi / 2, pi / 2));
}

std::vector<QGate> translate_h_to_u2(const QGate& gate) {
    // U2 with (phi, lambda) = (0, pi), the U2 form of H.
    return gate_list(QGateImplementation::implement(U2, {qubit_of(gate)}, {}, {0, pi}));
}

std::vector<QGate> translate_x_to_rx(const QGate& gate) { return gate_list(build_rx(qubit_of(gate), pi)); }

std::vector<QGate> translate_x1_to_rx(const QGate& gate) { return gate_list(build_rx(qubit_of(gate), pi / 2)); }

std::vector<QGate> translate_y_to_ry(const QGate& gate) { return gate_list(build_ry(qubit_of(gate), pi)); }

std::vector<QGate> translate_h_to_rx_ry(const QGate& gate) {
    // RY(pi/2) followed by RX(pi) stands for H.
    const std::size_t q = qubit_of(gate);
    return gate_list(build_ry(q, pi / 2), build_rx(q, pi));
}

}  // namespace Zelqor3
