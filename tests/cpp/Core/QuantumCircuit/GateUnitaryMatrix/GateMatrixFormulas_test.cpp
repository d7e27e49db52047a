/*
 * Checks the parametrized gate matrix functions against reference formulas from ReferenceGates.
 * formula_cases pairs each function with its reference, both taking one angle vector. The tests
 * run these pairs on random angles and on zero angles, compare them with related constant gates,
 * check the sign pattern of RZX and check the 4x4 controlled embeddings.
 */
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReferenceGates.h"
#include "UnitaryChecks.h"

using namespace Zelqor3;
using namespace reference;

namespace {

constexpr double tol = 1e-12;

// Both functions take the same vector; callers always pass four angles, and each formula reads as
// many as it needs.
struct FormulaCase {
    std::string name;
    std::function<Mat(const std::vector<double>&)> actual;
    std::function<Mat(const std::vector<double>&)> expected;
};

std::vector<FormulaCase> formula_cases() {
    using A = const std::vector<double>&;
    // Mat(...) turns each fixed-size result into the reference's dynamic type, so both sides have
    // one type.
    return {
        {"p", [](A a) { return Mat(p_matrix(a[0])); }, [](A a) { return phase_gate(a[0]); }},
        {"u1", [](A a) { return Mat(u1_matrix(a[0])); }, [](A a) { return phase_gate(a[0]); }},
        {"rx", [](A a) { return Mat(rx_matrix(a[0])); }, [](A a) { return rx(a[0]); }},
        {"ry", [](A a) { return Mat(ry_matrix(a[0])); }, [](A a) { return ry(a[0]); }},
        {"rz", [](A a) { return Mat(rz_matrix(a[0])); }, [](A a) { return rz(a[0]); }},
        {"rphi", [](A a) { return Mat(rphi_matrix(a[0], a[1])); }, [](A a) { return rphi(a[0], a[1]); }},
        {"u2", [](A a) { return Mat(u2_matrix(a[0], a[1])); }, [](A a) { return u3(pi / 2, a[0], a[1]); }},
        {"u3", [](A a) { return Mat(u3_matrix(a[0], a[1], a[2])); }, [](A a) { return u3(a[0], a[1], a[2]); }},
        {"u4", [](A a) { return Mat(u4_matrix(a[0], a[1], a[2], a[3])); },
         [](A a) { return u4(a[0], a[1], a[2], a[3]); }},
        {"rxx", [](A a) { return Mat(rxx_matrix(a[0])); }, [](A a) { return exp_pauli(a[0], xx()); }},
        {"ryy", [](A a) { return Mat(ryy_matrix(a[0])); }, [](A a) { return exp_pauli(a[0], yy()); }},
        {"rzz", [](A a) { return Mat(rzz_matrix(a[0])); }, [](A a) { return exp_pauli(a[0], zz()); }},
        // X on the more significant bit, Z on the less significant one
        {"rzx", [](A a) { return Mat(rzx_matrix(a[0])); },
         [](A a) { return exp_pauli(a[0], kron(pauli_x(), pauli_z())); }},
        {"cp", [](A a) { return Mat(cp_matrix(a[0])); }, [](A a) { return controlled_high(phase_gate(a[0])); }},
        {"cu", [](A a) { return Mat(cu_matrix(a[0], a[1], a[2], a[3])); },
         [](A a) { return controlled_high(u4(a[0], a[1], a[2], a[3])); }},
    };
}

}  // namespace

TEST(gate_matrix_formulas, match_textbook_definitions_for_random_angles) {
    std::mt19937_64 rng(20261214);
    // The range spans several periods, so the formulas must hold beyond [-pi, pi]; 16 cases times
    // 50 rounds give 800 checks.
    std::uniform_real_distribution<double> angle(-4 * pi, 4 * pi);
    for (const auto& c : formula_cases()) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 50; ++round) {
            const std::vector<double> a{angle(rng), angle(rng), angle(rng), angle(rng)};
            const Mat m = c.actual(a);
            EXPECT_LT(distance(m, c.expected(a)), tol);
            // m·m† must equal the identity of its own size, 2 or 4.
            EXPECT_LT(distance(m * m.adjoint(), identity(static_cast<int>(m.rows()))), tol);
        }
    }
}

TEST(gate_matrix_formulas, zero_angles_give_identity) {
    const std::vector<double> zeros(4, 0.0);
    for (const auto& c : formula_cases()) {
        if (c.name == "u2") continue;  // U2 fixes theta at pi/2
        SCOPED_TRACE(c.name);
        const Mat m = c.actual(zeros);
        // Exact equality: zero angles must leave no rounding residue in any entry.
        EXPECT_EQ(m, identity(static_cast<int>(m.rows())));
    }
}

TEST(gate_matrix_formulas, agree_with_related_gates) {
    const auto& k = constant_gate_matrices();
    const double t = 0.83;
    EXPECT_EQ(u1_matrix(t), p_matrix(t));
    // 1.5707963267948966 is pi/2 as a double, so exact equality means U2 is U3 with that theta.
    EXPECT_EQ(u2_matrix(0.4, -1.3), u3_matrix(1.5707963267948966, 0.4, -1.3));
    EXPECT_LT(distance(u3_matrix(t, 0, 0), ry_matrix(t)), 1e-15);
    // e^{i pi} is not exactly -1 in doubles, since its imaginary part is about 1.2e-16, so CP(pi)
    // is compared within a tolerance.
    EXPECT_LT(distance(cp_matrix(pi), k.CZ), 1e-15);
    EXPECT_LT(distance(rx_matrix(pi / 2), k.X1), 1e-15);
    EXPECT_LT(distance(ry_matrix(pi / 2), k.Y1), 1e-15);
    EXPECT_LT(distance(rz_matrix(pi / 2), k.Z1), 1e-15);
    EXPECT_LT(distance(rxx_matrix(pi / 2), k.MS), 1e-15);
}

TEST(gate_matrix_formulas, rzx_sign_follows_the_less_significant_bit) {
    const double t = 1.1;
    const Eigen::Matrix4cd m = rzx_matrix(t);
    // exp(-i t/2 X⊗Z) puts -i·sin(t/2) at (0,2), where the low bit is 0, and +i·sin(t/2) at (1,3),
    // where Z gives -1; with t = 1.1 these are ∓0.5227i.
    EXPECT_LT(std::abs(m(0, 2) - cd(0, -std::sin(t / 2))), 1e-15);
    EXPECT_LT(std::abs(m(1, 3) - cd(0, std::sin(t / 2))), 1e-15);
}

TEST(gate_matrix_formulas, controlled_embeddings) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> angle(-pi, pi);
    const Mat u = u4(angle(rng), angle(rng), angle(rng), angle(rng));
    const Eigen::Matrix2cd u2x2 = u;
    EXPECT_LT(distance(make_controlled_4x4(u2x2), controlled_high(u)), 1e-15);
    EXPECT_LT(distance(make_controlled_4x4_low(u2x2), controlled_low(u)), 1e-15);

    const auto& k = constant_gate_matrices();
    // Embedding X copies its entries, so the controlled X equals CNOT exactly.
    EXPECT_EQ(Mat(make_controlled_4x4(k.X)), Mat(k.CNOT));
    Mat low_cnot = identity(4);
    low_cnot.col(1).swap(low_cnot.col(3));  // exchanges basis states 1 and 3
    // States 1 and 3 are the ones with the low bit set, so this is X on the high bit controlled by
    // the low bit.
    EXPECT_EQ(Mat(make_controlled_4x4_low(k.X)), low_cnot);
}
