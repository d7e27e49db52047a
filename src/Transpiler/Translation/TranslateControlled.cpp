/*
 * Expands two-qubit controlled gates into CNOTs plus one-qubit gates, one rule function per source
 * type, each reading its (control, target) pair through pair_of and its angles through angle_at
 * and returning the sequence built by gate_list. The phase, RX, RY and RZ forms share helpers that
 * place half-angle rotations around two CNOTs. The U2 rule rebuilds itself as a controlled U3 and
 * hands that to the CU3 rule. Some one-control forms under internal codes (41, 42, 43, 45, 46) are
 * recognised by code and given a fixed angle instead of reading one, and the CRPHI rule emits a
 * single matrix ORACLE instead of a gate sequence.
 */
#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/MathConstants.h"
#include "Transpiler/Pass/GateBuilders.h"
#include "Transpiler/Translation/TranslationFunctions.h"
#include "Transpiler/Translation/TranslationOperands.h"

namespace Zelqor3 {

using namespace gate_builders;
using namespace translation_gates;

namespace {

// Internal code given to the controlled U3 that the U2 rule builds, inside the 40-to-54 range used
// for one-control forms.
constexpr int kControlledU3 = 54;

// Half the angle goes on the control and the target gets -lambda/2 then lambda/2 around two CNOTs;
// e.g. lambda = pi gives P(pi/2) on q0 and P(-pi/2), P(pi/2) on q1.
std::vector<QGate> controlled_phase(const Pair& p, double lambda) {
    return gate_list(build_p(p.q0, lambda / 2), build_cnot(p.q0, p.q1), build_p(p.q1, -lambda / 2),
                     build_cnot(p.q0, p.q1), build_p(p.q1, lambda / 2));
}

std::vector<QGate> controlled_rx(const Pair& p, double x) {
    return gate_list(build_u1(p.q1, pi / 2), build_cnot(p.q0, p.q1), build_u3(p.q1, -x / 2, 0, 0),
                     build_cnot(p.q0, p.q1), build_u3(p.q1, x / 2, -pi / 2, 0));
}

// With the control at 0 the two half rotations cancel; with it at 1 the CNOTs flip the sign of the
// middle half, so the target turns by the full x.
std::vector<QGate> controlled_ry(const Pair& p, double x) {
    return gate_list(build_ry(p.q1, x / 2), build_cnot(p.q0, p.q1), build_ry(p.q1, -x / 2), build_cnot(p.q0, p.q1));
}

std::vector<QGate> controlled_rz(const Pair& p, double x) {
    return gate_list(build_rz(p.q1, x / 2), build_cnot(p.q0, p.q1), build_rz(p.q1, -x / 2), build_cnot(p.q0, p.q1));
}

// Swaps the roles of the two index bits of a 4x4 matrix.
Eigen::MatrixXcd swap_qubit_order(const Eigen::MatrixXcd& m) {
    // Entries 1 and 2 trade places, so every row and column index has its two bits exchanged while
    // 0 and 3 stay put.
    const int order[4] = {0, 2, 1, 3};
    Eigen::MatrixXcd out(4, 4);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            out(order[i], order[j]) = m(i, j);
        }
    }
    return out;
}

}  // namespace

std::vector<QGate> translate_ch_to_cnot_h_p(const QGate& gate) {
    const Pair p = pair_of(gate);
    return gate_list(build_p(p.q1, pi / 2), build_h(p.q1), build_p(p.q1, pi / 4), build_cnot(p.q0, p.q1),
                     build_p(p.q1, -pi / 4), build_h(p.q1), build_p(p.q1, -pi / 2));
}

std::vector<QGate> translate_cu1_to_cnot_u1(const QGate& gate) {
    const Pair p = pair_of(gate);
    const double lambda = angle_at(gate, 0);
    return gate_list(build_u1(p.q0, lambda / 2), build_cnot(p.q0, p.q1), build_u1(p.q1, -lambda / 2),
                     build_cnot(p.q0, p.q1), build_u1(p.q1, lambda / 2));
}

std::vector<QGate> translate_cu2_to_cnot_u1_u3(const QGate& gate) {
    const Pair p = pair_of(gate);
    // A controlled U2(phi, lambda) is the controlled U3(pi/2, phi, lambda), so the U2's two angles
    // move into the U3's last two places.
    QGate u3 = build_u3(p.q1, pi / 2, angle_at(gate, 0), angle_at(gate, 1));
    u3.set_control({p.q0});
    u3.m_gate_type = kControlledU3;
    return translate_cu3_to_cnot_u1_u3(u3);
}

std::vector<QGate> translate_cu3_to_cnot_u1_u3(const QGate& gate) {
    const Pair p = pair_of(gate);
    const double theta = angle_at(gate, 0);
    const double phi = angle_at(gate, 1);
    const double lambda = angle_at(gate, 2);
    return gate_list(build_u1(p.q0, (phi + lambda) / 2), build_u1(p.q1, (lambda - phi) / 2), build_cnot(p.q0, p.q1),
                     build_u3(p.q1, -theta / 2, 0, -(phi + lambda) / 2), build_cnot(p.q0, p.q1),
                     build_u3(p.q1, theta / 2, phi, 0));
}

std::vector<QGate> translate_cu_to_cnot_p_u3(const QGate& gate) {
    const Pair p = pair_of(gate);
    const double a0 = angle_at(gate, 0);
    const double a1 = angle_at(gate, 1);
    const double a2 = angle_at(gate, 2);
    const double a3 = angle_at(gate, 3);
    // d is the mean of the second and fourth angles; the control's two P gates add up to a0, e.g.
    // a1 = a3 = pi/2 gives d = pi/2 and a target phase of 0.
    const double d = (a1 + a3) / 2;
    return gate_list(build_p(p.q0, a0 - d), build_p(p.q0, d), build_p(p.q1, (a3 - a1) / 2), build_cnot(p.q0, p.q1),
                     build_u3(p.q1, -a2 / 2, 0, -d), build_cnot(p.q0, p.q1), build_u3(p.q1, a2 / 2, a1, 0));
}

std::vector<QGate> translate_cp_to_cnot_p(const QGate& gate) {
    // One function for CP and the controlled T and S, whose phases are fixed.
    double lambda = 0;
    switch (gate.gate_type()) {
        case 45:
            lambda = pi / 4;
            break;
        case 46:
            lambda = pi / 2;
            break;
        // Any other type, CP itself among them, reads its phase from the first angle.
        default:
            lambda = angle_at(gate, 0);
            break;
    }
    return controlled_phase(pair_of(gate), lambda);
}

std::vector<QGate> translate_cy_to_cnot_p(const QGate& gate) {
    const Pair p = pair_of(gate);
    // P(-pi/2) before and P(pi/2) after the CNOT turn its X on the target into Y.
    return gate_list(build_p(p.q1, -pi / 2), build_cnot(p.q0, p.q1), build_p(p.q1, pi / 2));
}

std::vector<QGate> translate_cz_to_cnot_h(const QGate& gate) {
    const Pair p = pair_of(gate);
    // H on both sides of the target makes the CNOT's X act as Z.
    return gate_list(build_h(p.q1), build_cnot(p.q0, p.q1), build_h(p.q1));
}

std::vector<QGate> translate_crx_to_cnot_u1_u3(const QGate& gate) {
    // The controlled X1 (type 41) is the controlled RX(pi/2).
    return controlled_rx(pair_of(gate), gate.gate_type() == 41 ? pi / 2 : angle_at(gate, 0));
}

std::vector<QGate> translate_cry_to_cnot_ry(const QGate& gate) {
    return controlled_ry(pair_of(gate), gate.gate_type() == 42 ? pi / 2 : angle_at(gate, 0));
}

std::vector<QGate> translate_crz_to_cnot_rz(const QGate& gate) {
    return controlled_rz(pair_of(gate), gate.gate_type() == 43 ? pi / 2 : angle_at(gate, 0));
}

std::vector<QGate> translate_crphi_to_oracle(const QGate& gate) {
    const Pair p = pair_of(gate);
    QGate rphi = build_rphi(p.q1, angle_at(gate, 0), angle_at(gate, 1));
    rphi.set_control({p.q0});
    // The expanded matrix puts the lower-numbered qubit on the low index bit, while the ORACLE reads
    // its first qubit (here the control) as the low bit: a control above its target needs the bits
    // exchanged, or the ORACLE would be RPHI on the control controlled by the target.
    Eigen::MatrixXcd m = rphi.matrix(true);
    if (p.q0 > p.q1) {
        m = swap_qubit_order(m);
    }
    return gate_list(make_gate_oracle({p.q0, p.q1}, m));
}

}  // namespace Zelqor3
