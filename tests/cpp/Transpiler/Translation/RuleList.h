/*
 * Lists every translation rule the tests expect, with its number, source type, allowed output
 * types and function, in the order the rule table is built. expected_rules is the source of truth
 * that rule_number searches to turn a (source, function) pair back into a rule number.
 * make_source_gate builds a representative gate of any source, including the bare numeric internal
 * codes and a random-unitary ORACLE. That gate is the input each test translates and compares by
 * unitary.
 */
#pragma once

// The translation rules written out as the test's own expectation: number, source, targets and
// function, in registration order. Also builds a gate of any source type for the tests.

#include <random>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "GateFormulas.h"
#include "Transpiler/Translation/TranslationFunctions.h"

namespace translation_test {

using namespace Zelqor3;

// One expected rule. Number counts from 1 in list order. Targets are the only gate types the
// translation may emit.
struct ExpectedRule {
    int number;
    int source;
    std::vector<int> targets;
    TranslationFunction translate;
};

// Built once as a function-local static. The order matters: TranslationRules_test compares the
// n-th entry of each source here with the n-th rule the table holds for that source. Several
// functions serve more than one source, for example translate_s_to_rz for S and Z1, and
// translate_cp_to_cnot_p for CP and two numeric codes. So a function alone does not identify a
// rule.
inline const std::vector<ExpectedRule>& expected_rules() {
    static const std::vector<ExpectedRule> rules = {
        {1, U3, {RZ, RX}, translate_u3_to_rz_rx},
        {2, U3, {U4}, translate_u3_to_u4},
        {3, H, {RZ, X1}, translate_h_to_rz_x1},
        {4, S, {RZ}, translate_s_to_rz},
        {5, T, {RZ}, translate_t_to_rz},
        {6, P, {RZ}, translate_p_to_rz},
        {7, X, {X1}, translate_x_to_x1},
        {8, Y, {RZ, X1}, translate_y_to_rz_x1},
        {9, Z, {RZ}, translate_z_to_rz},
        {10, I, {U1}, translate_i_to_u1},
        {11, U3, {RPHI, RZ}, translate_u3_to_rphi_rz},
        {12, Y1, {RZ, X1}, translate_y1_to_rz_x1},
        {13, Z1, {RZ}, translate_s_to_rz},
        {14, RX, {RZ, X1}, translate_rx_to_rz_x1},
        {15, RY, {RZ, X1}, translate_ry_to_rz_x1},
        {16, RPHI, {U3}, translate_rphi_to_u3},
        {17, RZ, {U1}, translate_rz_to_u1},
        {18, Z, {U1}, translate_z_to_u1},
        {19, T, {U1}, translate_t_to_u1},
        {20, P, {U1}, translate_rz_to_u1},
        {21, S, {U1}, translate_s_to_u1},
        {22, U1, {U3}, translate_u1_to_u3},
        {23, U2, {U3}, translate_u2_to_u3},
        {24, U4, {U3}, translate_u4_to_u3},
        {25, Y, {U3}, translate_y_to_u3},
        {26, RY, {U3}, translate_ry_to_u3},
        {27, X, {U3}, translate_x_to_u3},
        {28, RX, {U3}, translate_rx_to_u3},
        {29, H, {U2}, translate_h_to_u2},
        {30, X, {RX}, translate_x_to_rx},
        {31, X1, {RX}, translate_x1_to_rx},
        {32, Y, {RY}, translate_y_to_ry},
        {33, H, {RX, RY}, translate_h_to_rx_ry},
        {34, 44, {CNOT, H, P}, translate_ch_to_cnot_h_p},
        {35, 52, {CNOT, U1}, translate_cu1_to_cnot_u1},
        {36, 53, {CNOT, U1, U3}, translate_cu2_to_cnot_u1_u3},
        {37, 54, {CNOT, U1, U3}, translate_cu3_to_cnot_u1_u3},
        {38, CU, {CNOT, P, U3}, translate_cu_to_cnot_p_u3},
        {39, CP, {CNOT, P}, translate_cp_to_cnot_p},
        {40, 45, {CNOT, P}, translate_cp_to_cnot_p},
        {41, 46, {CNOT, P}, translate_cp_to_cnot_p},
        {42, 40, {CNOT, P}, translate_cy_to_cnot_p},
        {43, CZ, {CNOT, H}, translate_cz_to_cnot_h},
        {44, 48, {CNOT, U1, U3}, translate_crx_to_cnot_u1_u3},
        {45, 41, {CNOT, U1, U3}, translate_crx_to_cnot_u1_u3},
        {46, 49, {CNOT, RY}, translate_cry_to_cnot_ry},
        {47, 42, {CNOT, RY}, translate_cry_to_cnot_ry},
        {48, 50, {CNOT, RZ}, translate_crz_to_cnot_rz},
        {49, 43, {CNOT, RZ}, translate_crz_to_cnot_rz},
        {50, 51, {ORACLE}, translate_crphi_to_oracle},
        {51, RXX, {CNOT, RZ, H}, translate_rxx_to_cnot_rz_h},
        {52, RYY, {CNOT, RX, RZ}, translate_ryy_to_cnot_rx_rz},
        {53, RZX, {CNOT, RZ, H}, translate_rzx_to_cnot_rz_h},
        {54, RZZ, {CNOT, RZ}, translate_rzz_to_cnot_rz},
        {55, MS, {CZ, U3}, translate_ms_to_cz_u3},
        {56, CZ, {MS, RPHI}, translate_cz_to_ms_rphi},
        {57, ISWAP, {CNOT, S, H}, translate_iswap_to_cnot_s_h},
        {58, SQISWAP, {CZ, RZ, X1}, translate_sqiswap_to_cz_rz_x1},
        {59, SWAP, {CNOT}, translate_swap_to_cnot},
        {60, CNOT, {CZ, RZ, X1}, translate_cnot_to_cz_rz_x1},
        {61, CNOT, {CP, U3}, translate_cnot_to_cp_u3},
        {62, ORACLE, {CZ, U4}, translate_oracle_to_cx_u4},
    };
    return rules;
}

// The rule number of a (source, function) pair; 0 when no rule has it.
inline int rule_number(int source, TranslationFunction translate) {
    // Linear scan in list order, so the first entry matching both the source and the function
    // pointer wins. The source must be compared as well, because shared functions appear under
    // several sources.
    for (const ExpectedRule& r : expected_rules()) {
        if (r.source == source && r.translate == translate) return r.number;
    }
    return 0;
}

using reference_unitary::base_of_controlled;

// Counts every code in the closed range CNOT..ORACLE as two-qubit, relying on the gate-type
// numbering. Internal controlled codes are two-qubit too, since base_of_controlled is non-negative
// for them.
inline bool is_two_qubit_type(int type) { return (type >= CNOT && type <= ORACLE) || base_of_controlled(type) >= 0; }

// A gate of `type` on q0 (and q1 for two-qubit types; q0 is the control of the internal types),
// with angles taken from `angles` in order (cycled). An ORACLE gets a random 4x4 unitary.
inline QGate make_source_gate(int type, std::size_t q0, std::size_t q1, const std::vector<double>& angles,
                              std::mt19937& gen) {
    // Yields exactly `count` angles. Given angles {a, b} and count 3, it returns a, b, a. Given no
    // angles, it returns 0.3, 0.6, 0.9, and so on.
    const auto take = [&](std::size_t count) {
        std::vector<double> p;
        for (std::size_t i = 0; i < count; ++i) p.push_back(angles.empty() ? 0.3 * (i + 1) : angles[i % angles.size()]);
        return p;
    };
    // For an internal controlled code, the base gate is built on target q1 with control q0, using
    // the base's angle count. The type is then overwritten so the translation sees the internal
    // code rather than the base type.
    const int base = base_of_controlled(type);
    if (base >= 0) {
        QGate g = QGateImplementation::implement(base, {q1}, {q0}, take(gate_angle_count(base)));
        g.m_gate_type = type;
        return g;
    }
    // Only this branch draws from gen, 32 normal samples per ORACLE. The Q factor of a Householder
    // QR of a complex Gaussian matrix is unitary, so the oracle is a valid 4x4 gate.
    if (type == ORACLE) {
        std::normal_distribution<double> normal;
        Eigen::MatrixXcd z(4, 4);
        for (Eigen::Index i = 0; i < 16; ++i) z(i) = reference_unitary::cd(normal(gen), normal(gen));
        Eigen::HouseholderQR<Eigen::MatrixXcd> qr(z);
        return make_gate_oracle({q0, q1}, Eigen::MatrixXcd(qr.householderQ()));
    }
    if (is_two_qubit_type(type)) {
        return QGateImplementation::implement(type, {q0, q1}, {}, take(gate_angle_count(type)));
    }
    // One-qubit types use only q0; q1 is ignored.
    return QGateImplementation::implement(type, {q0}, {}, take(gate_angle_count(type)));
}

}  // namespace translation_test
