/*
 * Fills the rule table that the translation search reads, filing each rewrite under its source
 * gate type together with the gate types it emits and the function that emits them. One source may
 * carry several rules: U3 has three, while CNOT and CZ have two each. The search ranks a source's
 * rules by score against the basis. Some functions serve more than one source. The named constants
 * stand for internal one-control types that have rules here but no public gate names.
 */
#include "Core/QuantumCircuit/GateType.h"
#include "Transpiler/Translation/TranslationRules.h"

namespace Zelqor3 {

namespace {

// The internal one-control forms of single-qubit gates (see BasicTranslationPass).
constexpr int kControlledY = 40;
constexpr int kControlledX1 = 41;
constexpr int kControlledY1 = 42;
constexpr int kControlledZ1 = 43;
constexpr int kControlledH = 44;
constexpr int kControlledT = 45;
constexpr int kControlledS = 46;
constexpr int kControlledRX = 48;
constexpr int kControlledRY = 49;
constexpr int kControlledRZ = 50;
constexpr int kControlledRPHI = 51;
constexpr int kControlledU1 = 52;
constexpr int kControlledU2 = 53;
constexpr int kControlledU3 = 54;

}  // namespace

// The order matters: a source's rules are ranked by score, and equal scores are tried in the order
// registered here.
TranslationRuleTable build_translation_rules() {
    TranslationRuleTable table;
    // With a basis of RZ, RX and RPHI, this rule and the RPHI one below both score 2; this one is
    // tried first because the ranking keeps registration order.
    table.add_rule(U3, {RZ, RX}, translate_u3_to_rz_rx);
    // Scores 1 only when U4 is in the basis, so under a basis holding U4 but neither RZ, RX nor
    // RPHI this rule leads.
    table.add_rule(U3, {U4}, translate_u3_to_u4);
    table.add_rule(H, {RZ, X1}, translate_h_to_rz_x1);
    table.add_rule(S, {RZ}, translate_s_to_rz);
    table.add_rule(T, {RZ}, translate_t_to_rz);
    table.add_rule(P, {RZ}, translate_p_to_rz);
    table.add_rule(X, {X1}, translate_x_to_x1);
    table.add_rule(Y, {RZ, X1}, translate_y_to_rz_x1);
    table.add_rule(Z, {RZ}, translate_z_to_rz);
    table.add_rule(I, {U1}, translate_i_to_u1);
    table.add_rule(U3, {RPHI, RZ}, translate_u3_to_rphi_rz);
    table.add_rule(Y1, {RZ, X1}, translate_y1_to_rz_x1);
    table.add_rule(Z1, {RZ}, translate_s_to_rz);
    table.add_rule(RX, {RZ, X1}, translate_rx_to_rz_x1);
    table.add_rule(RY, {RZ, X1}, translate_ry_to_rz_x1);
    table.add_rule(RPHI, {U3}, translate_rphi_to_u3);
    table.add_rule(RZ, {U1}, translate_rz_to_u1);
    table.add_rule(Z, {U1}, translate_z_to_u1);
    table.add_rule(T, {U1}, translate_t_to_u1);
    table.add_rule(P, {U1}, translate_rz_to_u1);
    table.add_rule(S, {U1}, translate_s_to_u1);
    table.add_rule(U1, {U3}, translate_u1_to_u3);
    table.add_rule(U2, {U3}, translate_u2_to_u3);
    // U3 to U4 and U4 to U3 form a loop; the search refuses a target set already on its current
    // path, which breaks it.
    table.add_rule(U4, {U3}, translate_u4_to_u3);
    table.add_rule(Y, {U3}, translate_y_to_u3);
    table.add_rule(RY, {U3}, translate_ry_to_u3);
    table.add_rule(X, {U3}, translate_x_to_u3);
    table.add_rule(RX, {U3}, translate_rx_to_u3);
    table.add_rule(H, {U2}, translate_h_to_u2);
    table.add_rule(X, {RX}, translate_x_to_rx);
    table.add_rule(X1, {RX}, translate_x1_to_rx);
    table.add_rule(Y, {RY}, translate_y_to_ry);
    table.add_rule(H, {RX, RY}, translate_h_to_rx_ry);
    table.add_rule(kControlledH, {CNOT, H, P}, translate_ch_to_cnot_h_p);
    table.add_rule(kControlledU1, {CNOT, U1}, translate_cu1_to_cnot_u1);
    table.add_rule(kControlledU2, {CNOT, U1, U3}, translate_cu2_to_cnot_u1_u3);
    table.add_rule(kControlledU3, {CNOT, U1, U3}, translate_cu3_to_cnot_u1_u3);
    table.add_rule(CU, {CNOT, P, U3}, translate_cu_to_cnot_p_u3);
    table.add_rule(CP, {CNOT, P}, translate_cp_to_cnot_p);
    table.add_rule(kControlledT, {CNOT, P}, translate_cp_to_cnot_p);
    table.add_rule(kControlledS, {CNOT, P}, translate_cp_to_cnot_p);
    table.add_rule(kControlledY, {CNOT, P}, translate_cy_to_cnot_p);
    table.add_rule(CZ, {CNOT, H}, translate_cz_to_cnot_h);
    table.add_rule(kControlledRX, {CNOT, U1, U3}, translate_crx_to_cnot_u1_u3);
    table.add_rule(kControlledX1, {CNOT, U1, U3}, translate_crx_to_cnot_u1_u3);
    table.add_rule(kControlledRY, {CNOT, RY}, translate_cry_to_cnot_ry);
    table.add_rule(kControlledY1, {CNOT, RY}, translate_cry_to_cnot_ry);
    table.add_rule(kControlledRZ, {CNOT, RZ}, translate_crz_to_cnot_rz);
    table.add_rule(kControlledZ1, {CNOT, RZ}, translate_crz_to_cnot_rz);
    // The one controlled type rewritten to an ORACLE, so a basis without ORACLE needs the ORACLE
    // rule at the end of the table.
    table.add_rule(kControlledRPHI, {ORACLE}, translate_crphi_to_oracle);
    table.add_rule(RXX, {CNOT, RZ, H}, translate_rxx_to_cnot_rz_h);
    table.add_rule(RYY, {CNOT, RX, RZ}, translate_ryy_to_cnot_rx_rz);
    table.add_rule(RZX, {CNOT, RZ, H}, translate_rzx_to_cnot_rz_h);
    table.add_rule(RZZ, {CNOT, RZ}, translate_rzz_to_cnot_rz);
    table.add_rule(MS, {CZ, U3}, translate_ms_to_cz_u3);
    // Under a basis of MS and RPHI, the CNOT-and-H rule for CZ scores 0 and this one 2, so this
    // one is tried first; with CNOT in the basis the other scores at least 100.
    table.add_rule(CZ, {MS, RPHI}, translate_cz_to_ms_rphi);
    table.add_rule(ISWAP, {CNOT, S, H}, translate_iswap_to_cnot_s_h);
    table.add_rule(SQISWAP, {CZ, RZ, X1}, translate_sqiswap_to_cz_rz_x1);
    table.add_rule(SWAP, {CNOT}, translate_swap_to_cnot);
    table.add_rule(CNOT, {CZ, RZ, X1}, translate_cnot_to_cz_rz_x1);
    // Under a basis of CP and U3 this rule scores 101 and the CZ one 0, so it is tried first
    // despite its later registration.
    table.add_rule(CNOT, {CP, U3}, translate_cnot_to_cp_u3);
    // Its targets include CZ, so a basis without CZ must reach further through CZ's own rules to
    // CNOT or MS.
    table.add_rule(ORACLE, {CZ, U4}, translate_oracle_to_cx_u4);
    return table;
}

}  // namespace Zelqor3
