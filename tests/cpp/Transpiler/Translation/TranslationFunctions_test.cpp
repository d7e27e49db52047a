/*
 * Checks each translation function against the rule list. Over a grid of angles, both qubit orders
 * and a 2-qubit space, the tests check that the output contains only the rule's target types,
 * carries no controls or dagger flags, and reproduces the source's unitary up to phase, or exactly
 * for the listed controlled rules. Further tables pin the exact gate sequences and first angles
 * produced around the snapping thresholds. Other tests cover control ordering of the controlled
 * RPHI oracle, the error messages for oversized oracles and for gates lacking qubits or angles,
 * and that the input's dagger flag is ignored. A final test checks that the reference matrices
 * agree with QGate::matrix, since every unitary check depends on them.
 */
#include "Transpiler/Translation/TranslationFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "RuleList.h"

namespace {

using namespace Zelqor3;
using namespace translation_test;
namespace ref = reference_unitary;

const double kPi = ref::kPi;

// Angles around every place where the normalising translations snap, both sides of the 1e-6
// window, negative and beyond one turn.
const std::vector<double> kAngles = {0.0,
                                     1e-7,
                                     -1e-7,
                                     kPi / 2,
                                     kPi / 2 + 5e-7,
                                     kPi / 2 + 2e-6,
                                     kPi / 2 - 2e-6,
                                     kPi,
                                     kPi - 5e-7,
                                     kPi + 2e-6,
                                     3 * kPi / 2,
                                     3 * kPi / 2 + 5e-7,
                                     2 * kPi,
                                     2 * kPi - 1e-7,
                                     -kPi / 2,
                                     -kPi,
                                     -3 * kPi / 2,
                                     -2 * kPi,
                                     0.37,
                                     -2.9,
                                     7.5,
                                     13.0};

// Text for SCOPED_TRACE, in the form "<type> on <qubits> angles <params>", so a failing case shows
// the exact gate translated.
std::string describe(const QGate& g) {
    std::ostringstream out;
    out << g.m_gate_type << " on";
    for (std::size_t q : g.qubits()) out << ' ' << q;
    out << " angles";
    for (double a : g.parameters()) out << ' ' << a;
    return out.str();
}

// The controlled sources whose translations keep the phase of the controlled block too.
bool exact_rule(int number) { return (number >= 34 && number <= 49) || number == 43; }

TEST(translation_functions, every_rule_preserves_the_unitary_over_representative_angles) {
    std::mt19937 gen(2024);
    int checked = 0;
    for (const ExpectedRule& rule : expected_rules()) {
        const bool two = is_two_qubit_type(rule.source);
        // Every gate is simulated in a 2-qubit space. One-qubit sources are placed on qubit 1, so
        // the output must leave qubit 0 untouched.
        const std::size_t n = 2;
        // An internal controlled code takes its base gate's angle count, matching
        // make_source_gate. The floor of 1 makes even angle-less sources run once per grid entry.
        const std::size_t count = std::max<std::size_t>(
            1, gate_angle_count(two && base_of_controlled(rule.source) >= 0 ? base_of_controlled(rule.source)
                                                                            : rule.source));
        // Each angle of the list in the first slot, the others cycling through the list at an offset.
        for (std::size_t a = 0; a < kAngles.size(); ++a) {
            std::vector<double> angles;
            // For U3, with a count of 3 and a = 0, the indices are 0, 7 and 14, giving angles 0,
            // pi and -pi/2. For a = 1 they are 1, 8 and 15.
            for (std::size_t k = 0; k < count; ++k) angles.push_back(kAngles[(a + 7 * k) % kAngles.size()]);
            // Two-qubit sources are tried on (0, 1) and on (1, 0). For internal codes, the control
            // is then first below and then above the target.
            for (int order = 0; order < (two ? 2 : 1); ++order) {
                const std::size_t q0 = order == 0 ? 0 : 1;
                const std::size_t q1 = 1 - q0;
                const QGate source = make_source_gate(rule.source, two ? q0 : 1, q1, angles, gen);
                SCOPED_TRACE("rule " + std::to_string(rule.number) + ", source " + describe(source));
                const std::vector<QGate> out = rule.translate(source);
                // Each emitted gate must be one of the rule's targets, and must be a plain gate
                // with no controls and no dagger flag.
                for (const QGate& g : out) {
                    EXPECT_TRUE(std::find(rule.targets.begin(), rule.targets.end(), g.gate_type()) !=
                                rule.targets.end())
                        << "output type " << g.gate_type();
                    EXPECT_TRUE(g.control_qubits().empty());
                    EXPECT_FALSE(g.is_dagger());
                }
                const Eigen::MatrixXcd expected = ref::unitary({source}, n);
                const Eigen::MatrixXcd actual = ref::unitary(out, n);
                // a snapped angle moves the unitary by at most sin(1e-6 / 2) per entry
                EXPECT_TRUE(ref::equal_up_to_phase(actual, expected, 2e-6));
                // For these rules the global phase must match as well, within 1e-9.
                if (exact_rule(rule.number)) {
                    EXPECT_TRUE(ref::equal_exactly(actual, expected, 1e-9)) << "not exact";
                }
                ++checked;
            }
            if (count == 0 && a > 0 && rule.source != ORACLE) break;  // nothing varies
        }
    }
    // Strictly more than one check per rule.
    EXPECT_GT(checked, 62);
}

TEST(translation_functions, snapping_and_the_stated_outputs) {
    std::mt19937 gen(1);
    const auto types = [](const std::vector<QGate>& gates) {
        std::vector<int> t;
        for (const QGate& g : gates) t.push_back(g.gate_type());
        return t;
    };
    // An empty types vector means the translation must emit nothing, as for RX by 0 or a whole
    // turn. An empty first_angles skips the angle check.
    const struct {
        const char* name;
        std::vector<QGate> out;
        std::vector<int> types;
        std::vector<double> first_angles;  // the first angle of each gate that has one, in order
    } cases[] = {
        {"RX(0)", translate_rx_to_rz_x1(make_gate_rx(0, 0)), {}, {}},
        {"RX(2pi)", translate_rx_to_rz_x1(make_gate_rx(0, 2 * kPi)), {}, {}},
        {"RX(-2pi)", translate_rx_to_rz_x1(make_gate_rx(0, -2 * kPi)), {}, {}},
        {"RX(-pi/2)", translate_rx_to_rz_x1(make_gate_rx(0, -kPi / 2)), {RZ, X1, RZ}, {-kPi, -kPi}},
        {"RX(pi/2 + 5e-7)", translate_rx_to_rz_x1(make_gate_rx(0, kPi / 2 + 5e-7)), {X1}, {}},
        {"RX(pi/2 + 2e-6)", translate_rx_to_rz_x1(make_gate_rx(0, kPi / 2 + 2e-6)), {RZ, X1, RZ, X1, RZ}, {}},
        {"RY(pi)", translate_ry_to_rz_x1(make_gate_ry(0, kPi)), {RZ, X1, X1}, {-kPi}},
        {"U3(0, 1, 2) to RZ, RX", translate_u3_to_rz_rx(make_gate_u3(0, 0, 1, 2)), {RZ}, {3}},
        {"U3(0, 1, 2) to RPHI, RZ", translate_u3_to_rphi_rz(make_gate_u3(0, 0, 1, 2)), {RZ}, {3}},
        {"U3(pi, 1, 2) to RPHI, RZ",
         translate_u3_to_rphi_rz(make_gate_u3(0, kPi, 1, 2)),
         {RZ, RPHI, RZ},
         {2, kPi, 1 + kPi}},
        {"U3 rule on another type", translate_u3_to_rz_rx(make_gate_rx(0, 1)), {}, {}},
        {"U4(a, b, c, d)",
         translate_u4_to_u3(QGateImplementation::implement(U4, {0}, {}, {0.1, 0.2, 0.3, 0.4})),
         {U3},
         {0.3}},
        {"controlled Z1",
         translate_crz_to_cnot_rz(make_source_gate(43, 0, 1, {}, gen)),
         {RZ, CNOT, RZ, CNOT},
         {kPi / 4, -kPi / 4}},
        {"controlled S",
         translate_cp_to_cnot_p(make_source_gate(46, 0, 1, {}, gen)),
         {P, CNOT, P, CNOT, P},
         {kPi / 4, -kPi / 4, kPi / 4}},
    };
    // The list of each gate's first angle skips gates without parameters, such as X1 or CNOT. That
    // is why RX(-pi/2) expects two angles for three gates.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(types(c.out), c.types);
        std::vector<double> angles;
        for (const QGate& g : c.out) {
            if (!g.parameters().empty()) angles.push_back(g.parameters()[0]);
        }
        if (!c.first_angles.empty()) {
            // ASSERT returns from the whole test on a size mismatch, so the remaining cases and
            // the U2/U3 comparison would not run.
            ASSERT_EQ(angles.size(), c.first_angles.size());
            for (std::size_t i = 0; i < angles.size(); ++i) EXPECT_NEAR(angles[i], c.first_angles[i], 1e-12);
        }
    }
    // a controlled U2 is the controlled U3 with theta pi/2
    const std::vector<QGate> u2 = translate_cu2_to_cnot_u1_u3(make_source_gate(53, 2, 0, {0.4, -1.3}, gen));
    // Both gates use control 2 and target 0. The parameters are compared with exact double
    // equality, so the U2 rule must produce bit-identical angles to the U3 rule with theta pi/2.
    const std::vector<QGate> u3 = translate_cu3_to_cnot_u1_u3(make_source_gate(54, 2, 0, {kPi / 2, 0.4, -1.3}, gen));
    ASSERT_EQ(u2.size(), u3.size());
    for (std::size_t i = 0; i < u2.size(); ++i) {
        EXPECT_EQ(u2[i].gate_type(), u3[i].gate_type());
        EXPECT_EQ(u2[i].qubits(), u3[i].qubits());
        EXPECT_EQ(u2[i].parameters(), u3[i].parameters());
    }
}

// Uses a 3-qubit space and pairs that skip a qubit, with the control both below and above the
// target.
TEST(translation_functions, controlled_rphi_keeps_its_control_whichever_qubit_is_lower) {
    std::mt19937 gen(3);
    for (const auto& pair : {std::pair<std::size_t, std::size_t>{0, 2}, {2, 0}, {1, 2}, {2, 1}}) {
        SCOPED_TRACE("control " + std::to_string(pair.first) + ", target " + std::to_string(pair.second));
        const QGate source = make_source_gate(51, pair.first, pair.second, {1.1, -0.7}, gen);
        const std::vector<QGate> out = translate_crphi_to_oracle(source);
        ASSERT_EQ(out.size(), 1u);
        // The oracle's target list must keep the order control then target, whichever index is
        // smaller.
        EXPECT_EQ(out[0].target_qubits(), (std::vector<std::size_t>{pair.first, pair.second}));
        EXPECT_TRUE(ref::equal_exactly(ref::unitary(out, 3), ref::unitary({source}, 3), 1e-12));
    }
}

TEST(translation_functions, oracle_translation_refuses_more_than_two_qubits) {
    // Three qubits, an 8x8 identity. The translation must throw before looking at the matrix
    // contents.
    const QGate oracle = make_gate_oracle({0, 1, 2}, Eigen::MatrixXcd::Identity(8, 8));
    try {
        translate_oracle_to_cx_u4(oracle);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "translate_oracle_to_cx_u4 only support two qubits oracle");
    }
}

// Called directly on a gate that lacks a qubit or an angle its type carries, a translation names the gate and
// what it lacks.
TEST(translation_functions, a_missing_qubit_or_angle_is_named) {
    // The gates are built with the raw QGate constructor, so they can carry too few qubits or
    // angles. The last case relabels a one-qubit Y as internal code 40.
    const struct {
        const char* name;
        TranslationFunction translate;
        QGate gate;
        const char* message;
    } cases[] = {
        {"RX without its angle", translate_rx_to_rz_x1, QGate(RX, {0}, {}),
         "translating RX: the gate has 0 angles; it takes 1"},
        {"U3 with two angles", translate_u3_to_u4, QGate(U3, {0}, {0.1, 0.2}),
         "translating U3: the gate has 2 angles; it takes 3"},
        {"CU with three angles", translate_cu_to_cnot_p_u3, QGate(CU, {0, 1}, {0.1, 0.2, 0.3}),
         "translating CU: the gate has 3 angles; it takes 4"},
        {"CNOT on one qubit", translate_cnot_to_cz_rz_x1, QGate(CNOT, {4}, {}),
         "translating CNOT: the gate has 1 qubit; it takes 2"},
        {"H on no qubit", translate_h_to_rz_x1, QGate(H, {}, {}), "translating H: the gate has 0 qubits; it takes 1"},
        {"controlled Y on one qubit", translate_cy_to_cnot_p,
         [] {
             QGate g(Y, {2}, {});
             g.m_gate_type = 40;
             return g;
         }(),
         "translating internal type 40 (controlled Y): the gate has 1 qubit; it takes 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.translate(c.gate);
            // ADD_FAILURE rather than FAIL, so the loop still tries the remaining cases.
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(translation_functions, the_dagger_flag_of_the_input_is_not_read) {
    const QGate rx = make_gate_rx(0, 0.9);
    const std::vector<QGate> plain = translate_rx_to_rz_x1(rx);
    // The daggered copy must yield the same angles as the plain gate, not negated ones, and no
    // output gate carries the flag.
    const std::vector<QGate> daggered = translate_rx_to_rz_x1(rx.dagger());
    ASSERT_EQ(plain.size(), daggered.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i].parameters(), daggered[i].parameters());
        EXPECT_FALSE(daggered[i].is_dagger());
    }
}

}  // namespace

namespace {

// The test's own matrices must mean what the circuit model's mean, or the checks above would hold
// for the wrong gates.
TEST(translation_functions, reference_matrices_agree_with_the_circuit_model) {
    std::mt19937 gen(9);
    for (const ExpectedRule& rule : expected_rules()) {
        // Internal codes are skipped because QGate::matrix cannot be compared for them.
        if (base_of_controlled(rule.source) >= 0) continue;  // internal types have no matrix there
        SCOPED_TRACE("source " + std::to_string(rule.source));
        // Four angles cover the largest angle count among the sources, so each gate gets distinct
        // values.
        const QGate g = make_source_gate(rule.source, 0, 1, {0.7, -1.9, 2.6, 0.4}, gen);
        const std::size_t n = is_two_qubit_type(rule.source) ? 2 : 1;
        // n matches the qubit count of the source, so the reference unitary has the same size as
        // the gate's own matrix.
        EXPECT_TRUE(ref::equal_exactly(ref::unitary({g}, n), g.matrix(true), 1e-12));
    }
}

}  // namespace
