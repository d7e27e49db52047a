#pragma once

#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Zelqor3 {

// One translation function per rewrite of the rule table: each takes one gate and returns fresh gates
// (no controls, dagger flag clear) that act like it up to a global phase. The input's dagger flag
// is never read; the translation pass inverts the output of a daggered gate itself.
//
// For the internal one-control types (40 to 54) the gate's control is the first qubit and its
// target the second; two-qubit types carry both qubits as targets, in their order. A gate that lacks a
// qubit or an angle its type carries throws std::out_of_range naming its type, what it has and what it
// takes.
using TranslationFunction = std::vector<QGate> (*)(const QGate& gate);

// One-qubit sources.
std::vector<QGate> translate_u3_to_rz_rx(const QGate& gate);
std::vector<QGate> translate_u3_to_u4(const QGate& gate);
std::vector<QGate> translate_h_to_rz_x1(const QGate& gate);
std::vector<QGate> translate_s_to_rz(const QGate& gate);
std::vector<QGate> translate_t_to_rz(const QGate& gate);
std::vector<QGate> translate_p_to_rz(const QGate& gate);
std::vector<QGate> translate_x_to_x1(const QGate& gate);
std::vector<QGate> translate_y_to_rz_x1(const QGate& gate);
std::vector<QGate> translate_z_to_rz(const QGate& gate);
std::vector<QGate> translate_i_to_u1(const QGate& gate);
std::vector<QGate> translate_u3_to_rphi_rz(const QGate& gate);
std::vector<QGate> translate_y1_to_rz_x1(const QGate& gate);
std::vector<QGate> translate_rx_to_rz_x1(const QGate& gate);
std::vector<QGate> translate_ry_to_rz_x1(const QGate& gate);
std::vector<QGate> translate_rphi_to_u3(const QGate& gate);
std::vector<QGate> translate_rz_to_u1(const QGate& gate);
std::vector<QGate> translate_z_to_u1(const QGate& gate);
std::vector<QGate> translate_t_to_u1(const QGate& gate);
std::vector<QGate> translate_s_to_u1(const QGate& gate);
std::vector<QGate> translate_u1_to_u3(const QGate& gate);
std::vector<QGate> translate_u2_to_u3(const QGate& gate);
std::vector<QGate> translate_u4_to_u3(const QGate& gate);
std::vector<QGate> translate_y_to_u3(const QGate& gate);
std::vector<QGate> translate_ry_to_u3(const QGate& gate);
std::vector<QGate> translate_x_to_u3(const QGate& gate);
std::vector<QGate> translate_rx_to_u3(const QGate& gate);
std::vector<QGate> translate_h_to_u2(const QGate& gate);
std::vector<QGate> translate_x_to_rx(const QGate& gate);
std::vector<QGate> translate_x1_to_rx(const QGate& gate);
std::vector<QGate> translate_y_to_ry(const QGate& gate);
std::vector<QGate> translate_h_to_rx_ry(const QGate& gate);

// Controlled sources: CU, CP, CZ and the internal one-control types.
std::vector<QGate> translate_ch_to_cnot_h_p(const QGate& gate);
std::vector<QGate> translate_cu1_to_cnot_u1(const QGate& gate);
std::vector<QGate> translate_cu2_to_cnot_u1_u3(const QGate& gate);
std::vector<QGate> translate_cu3_to_cnot_u1_u3(const QGate& gate);
std::vector<QGate> translate_cu_to_cnot_p_u3(const QGate& gate);
std::vector<QGate> translate_cp_to_cnot_p(const QGate& gate);
std::vector<QGate> translate_cy_to_cnot_p(const QGate& gate);
std::vector<QGate> translate_cz_to_cnot_h(const QGate& gate);
std::vector<QGate> translate_crx_to_cnot_u1_u3(const QGate& gate);
std::vector<QGate> translate_cry_to_cnot_ry(const QGate& gate);
std::vector<QGate> translate_crz_to_cnot_rz(const QGate& gate);
// One ORACLE holding the controlled RPHI's unitary in the ORACLE's own qubit order.
std::vector<QGate> translate_crphi_to_oracle(const QGate& gate);

// Two-qubit sources.
std::vector<QGate> translate_rxx_to_cnot_rz_h(const QGate& gate);
std::vector<QGate> translate_ryy_to_cnot_rx_rz(const QGate& gate);
std::vector<QGate> translate_rzx_to_cnot_rz_h(const QGate& gate);
std::vector<QGate> translate_rzz_to_cnot_rz(const QGate& gate);
std::vector<QGate> translate_ms_to_cz_u3(const QGate& gate);
std::vector<QGate> translate_cz_to_ms_rphi(const QGate& gate);
std::vector<QGate> translate_iswap_to_cnot_s_h(const QGate& gate);
std::vector<QGate> translate_sqiswap_to_cz_rz_x1(const QGate& gate);
std::vector<QGate> translate_swap_to_cnot(const QGate& gate);
std::vector<QGate> translate_cnot_to_cz_rz_x1(const QGate& gate);
std::vector<QGate> translate_cnot_to_cp_u3(const QGate& gate);

// A two-qubit ORACLE through the shared two-qubit decomposer: at most three CZ with U4 gates
// around them. More than two qubits: std::runtime_error.
std::vector<QGate> translate_oracle_to_cx_u4(const QGate& gate);

}  // namespace Zelqor3
