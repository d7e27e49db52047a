#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/MathConstants.h"
#include "Transpiler/Pass/GateBuilders.h"
#include "Transpiler/Translation/TranslationFunctions.h"
#include "Transpiler/Translation/TranslationOperands.h"

namespace Zelqor3 {

using namespace gate_builders;
using namespace translation_gates;

std::vector<QGate> translate_rxx_to_cnot_rz_h(const QGate& gate) {
    const Pair p = pair_of(gate);
    return gate_list(build_h(p.q0), build_h(p.q1), build_cnot(p.q0, p.q1), build_rz(p.q1, angle_at(gate, 0)),
                     build_cnot(p.q0, p.q1), build_h(p.q1), build_h(p.q0));
}

std::vector<QGate> translate_ryy_to_cnot_rx_rz(const QGate& gate) {
    const Pair p = pair_of(gate);
    return gate_list(build_rx(p.q0, pi / 2), build_rx(p.q1, pi / 2), build_cnot(p.q0, p.q1),
                     build_rz(p.q1, angle_at(gate, 0)), build_cnot(p.q0, p.q1), build_rx(p.q0, -pi / 2),
                     build_rx(p.q1, -pi / 2));
}

std::vector<QGate> translate_rzx_to_cnot_rz_h(const QGate& gate) {
    const Pair p = pair_of(gate);
    return gate_list(build_h(p.q1), build_cnot(p.q0, p.q1), build_rz(p.q1, angle_at(gate, 0)), build_cnot(p.q0, p.q1),
                     build_h(p.q1));
}

std::vector<QGate> translate_rzz_to_cnot_rz(const QGate& gate) {
    const Pair p = pair_of(gate);
    return gate_list(build_cnot(p.q0, p.q1), build_rz(p.q1, angle_at(gate, 0)), build_cnot(p.q0, p.q1));
}

std::vector<QGate> translate_ms_to_cz_u3(const QGate& gate) {
    const Pair p = pair_of(gate);
    return gate_list(build_u3(p.q0, pi / 2, -pi / 4, -pi), build_u3(p.q1, pi / 2, -3 * pi / 4, 0), build_cz(p.q0, p.q1),
                     build_u3(p.q0, pi / 2, 0, 3 * pi / 4), build_u3(p.q1, pi / 2, -pi, -3 * pi / 4));
}

std::vector<QGate> translate_cz_to_ms_rphi(const QGate& gate) {
    // CZ = e^(i pi/4) exp(-i pi/4 Z0) exp(-i pi/4 Z1) exp(i pi/4 Z0 Z1). The Y quarter turns take
    // MS's X0 X1 to -Z0 Z1; the X quarter turns between them supply the two single-qubit Z terms.
    // RPHI(theta, 0) is RX(theta) and RPHI(theta, pi/2) is RY(theta).
    const Pair p = pair_of(gate);
    return gate_list(build_rphi(p.q0, pi / 2, -pi / 2), build_rphi(p.q1, pi / 2, pi / 2),
                     QGateImplementation::implement(MS, {p.q0, p.q1}, {}, {}), build_rphi(p.q0, pi / 2, pi),
                     build_rphi(p.q1, pi / 2, 0), build_rphi(p.q0, pi / 2, pi / 2), build_rphi(p.q1, pi / 2, -pi / 2));
}

std::vector<QGate> translate_iswap_to_cnot_s_h(const QGate& gate) {
    const Pair p = pair_of(gate);
    return gate_list(build_s(p.q0), build_s(p.q1), build_h(p.q0), build_cnot(p.q0, p.q1), build_cnot(p.q1, p.q0),
                     build_h(p.q1));
}

std::vector<QGate> translate_sqiswap_to_cz_rz_x1(const QGate& gate) {
    // SQISWAP = exp(i pi/8 (X0 X1 + Y0 Y1)). With quarter turns RX(-pi/2) before and RX(pi/2) after on
    // both qubits, the Y Y term becomes Z Z; CNOT . (RX(-pi/4) on q0, RZ(-pi/4) on q1) . CNOT then
    // gives exp(i pi/8 X0 X1) exp(i pi/8 Z0 Z1). Each CNOT is H . CZ . H on q1, and every RX and H is
    // written with RZ and X1 (RX(-pi/2) = RZ(pi) X1 RZ(pi), H = RZ(pi/2) X1 RZ(pi/2), up to phase),
    // with neighbouring RZ gates merged across the CZ gates, which they commute with.
    const Pair p = pair_of(gate);
    const std::size_t a = p.q0;
    const std::size_t b = p.q1;
    return gate_list(build_rz(a, pi), build_x1(a), build_rz(a, -pi / 2), build_rz(b, pi), build_x1(b),
                     build_rz(b, -pi / 2), build_x1(b), build_rz(b, pi), build_cz(a, b), build_x1(a),
                     build_rz(a, 3 * pi / 4), build_x1(a), build_x1(b), build_rz(b, 3 * pi / 4), build_x1(b),
                     build_cz(a, b), build_rz(a, pi / 2), build_x1(a), build_rz(b, pi), build_x1(b),
                     build_rz(b, pi / 2), build_x1(b));
}

std::vector<QGate> translate_swap_to_cnot(const QGate& gate) {
    const Pair p = pair_of(gate);
    return gate_list(build_cnot(p.q0, p.q1), build_cnot(p.q1, p.q0), build_cnot(p.q0, p.q1));
}

std::vector<QGate> translate_cnot_to_cz_rz_x1(const QGate& gate) {
    const Pair p = pair_of(gate);
    return gate_list(build_rz(p.q1, pi / 2), build_x1(p.q1), build_rz(p.q1, pi / 2), build_cz(p.q0, p.q1),
                     build_rz(p.q1, pi / 2), build_x1(p.q1), build_rz(p.q1, pi / 2));
}

std::vector<QGate> translate_cnot_to_cp_u3(const QGate& gate) {
    const Pair p = pair_of(gate);
    return gate_list(build_u3(p.q1, pi / 2, 0, pi), QGateImplementation::implement(CP, {p.q0, p.q1}, {}, {pi}),
                     build_u3(p.q1, pi / 2, 0, pi));
}

}  // namespace Zelqor3
