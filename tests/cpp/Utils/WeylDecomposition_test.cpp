/*
 * Tests WeylDecomposition by decomposing 4x4 unitaries with tolerance 1e-15 and checking two
 * things: that the values a, b, c satisfy a ≤ π/4, b ≤ a and |c| ≤ b (each up to 1e-12), and that
 * rebuild_from_weyl gives back the input. Random unitaries come from fixed seeds, so every run
 * sees the same matrices. Further cases cover named gates, invariance under a global phase and
 * outer random_local factors, points just off special classes, the fmod_nonnegative and
 * transform_magic_basis helpers, the default-constructed record, and rejection of any matrix that
 * is not 4x4.
 */
#include "Utils/WeylDecomposition.h"

#include "Core/QuantumCircuit/MathConstants.h"
#include "ReferenceGates.h"
#include "UnitaryChecks.h"
#include "WeylRebuild.h"

#include <gtest/gtest.h>

using namespace Zelqor3;
using namespace reference;

namespace {

void expect_in_chamber(const WeylDecomposition& w) {
    // The slack lets a boundary point computed with rounding, such as a = π/4 + 1e-16 for CZ,
    // still count as inside.
    const double eps = 1e-12;
    EXPECT_LE(w.a, quarter_pi + eps);
    EXPECT_LE(w.b, w.a + eps);
    EXPECT_LE(std::abs(w.c), w.b + eps);
}

}  // namespace

TEST(WeylDecomposition, random_unitaries_are_rebuilt_from_chamber_coordinates) {
    // The fixed seed makes the 200 trials reproducible, and SCOPED_TRACE tags any failure with its
    // trial index.
    std::mt19937 gen(2024);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        const Eigen::MatrixXcd u = random_unitary(4, gen);
        const WeylDecomposition w(u, 1e-15);
        expect_in_chamber(w);
        // Generic random input is expected to come out with mirrored unset.
        EXPECT_FALSE(w.mirrored);
        EXPECT_LT((rebuild_from_weyl(w) - u).norm(), 1e-12);
        // Loops over pointers to the four factors, checking that each is 2x2 with determinant 1
        // within 1e-12.
        for (const Eigen::MatrixXcd* k : {&w.k1l, &w.k1r, &w.k2l, &w.k2r}) {
            EXPECT_EQ(k->rows(), 2);
            EXPECT_LT(std::abs(k->determinant() - 1.0), 1e-12);
        }
    }
}

TEST(WeylDecomposition, coordinates_of_standard_gates) {
    struct Case {
        const char* name;
        Eigen::Matrix4cd u;
        double a, b, c;
    };
    std::mt19937 gen(7);
    // CZ and CNOT are expected at the same point, and the phased identity checks that a global
    // phase of e^(0.8i) leaves all three values at zero.
    const std::vector<Case> cases = {
        {"identity", Eigen::Matrix4cd::Identity(), 0, 0, 0},
        {"phased_identity", std::exp(I1 * 0.8) * Eigen::Matrix4cd::Identity(), 0, 0, 0},
        {"product", random_local(gen), 0, 0, 0},
        {"cz", controlled_low(pauli_z()), quarter_pi, 0, 0},
        {"cnot", controlled_low(pauli_x()), quarter_pi, 0, 0},
        {"swap", swap_gate(), quarter_pi, quarter_pi, quarter_pi},
        {"iswap", xy_rotation(pi / 4), quarter_pi, quarter_pi, 0},
        {"sqrt_swap_class", weyl_interaction(0.3, 0.3, 0.3), 0.3, 0.3, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WeylDecomposition w(c.u, 1e-15);
        EXPECT_NEAR(w.a, c.a, 1e-9);
        EXPECT_NEAR(w.b, c.b, 1e-9);
        EXPECT_NEAR(w.c, c.c, 1e-9);
        // The tolerance here (1e-10) is looser than the 1e-12 used for random inputs.
        EXPECT_LT((rebuild_from_weyl(w) - c.u).norm(), 1e-10);
    }
}

TEST(WeylDecomposition, coordinates_ignore_local_gates_and_global_phase) {
    std::mt19937 gen(99);
    for (int trial = 0; trial < 50; ++trial) {
        SCOPED_TRACE(trial);
        const Eigen::MatrixXcd u = random_unitary(4, gen);
        const WeylDecomposition w(u, 1e-15);
        // moved = e^(1.3i) L u R; its three values must match those of u within 1e-9, and its own
        // rebuild must still reproduce moved.
        const Eigen::MatrixXcd moved = std::exp(I1 * 1.3) * random_local(gen) * u * random_local(gen);
        const WeylDecomposition v(moved, 1e-15);
        EXPECT_NEAR(v.a, w.a, 1e-9);
        EXPECT_NEAR(v.b, w.b, 1e-9);
        EXPECT_NEAR(v.c, w.c, 1e-9);
        EXPECT_LT((rebuild_from_weyl(v) - moved).norm(), 1e-12);
    }
}

TEST(WeylDecomposition, points_near_special_classes_stay_within_the_specialisation_fidelity) {
    std::mt19937 gen(31);
    struct Case {
        const char* name;
        double x, y, z;
    };
    // Each case sits about 1e-6 off a special point; near_mirrored_swap has c close to -π/4.
    const std::vector<Case> cases = {
        {"near_identity", 2e-6, 1e-6, 0},
        {"near_cz", quarter_pi - 1e-6, 2e-6, -1e-6},
        {"near_swap", quarter_pi - 1e-6, quarter_pi - 2e-6, quarter_pi - 3e-6},
        {"near_mirrored_swap", quarter_pi - 1e-6, quarter_pi - 1e-6, -quarter_pi + 2e-6},
        {"near_partial_swap", 0.4 + 1e-6, 0.4, 0.4 - 1e-6},
        {"near_iswap", quarter_pi - 1e-6, quarter_pi, 1e-6},
        {"near_equal_first_two", 0.5 + 1e-6, 0.5 - 1e-6, 0.2},
        {"near_equal_last_two", 0.6, 0.2 + 1e-6, 0.2 - 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 10; ++trial) {
            const Eigen::Matrix4cd u = random_local(gen) * weyl_interaction(c.x, c.y, c.z) * random_local(gen);
            const WeylDecomposition w(u, 1e-15);
            expect_in_chamber(w);
            const Eigen::Matrix4cd v = rebuild_from_weyl(w);
            // The rebuilt matrix must stay unitary within 1e-12.
            EXPECT_LT((v.adjoint() * v - Eigen::Matrix4cd::Identity()).norm(), 1e-12);
            // The specialised record describes a unitary of trace fidelity within the closeness
            // threshold of the input, global phase included.
            const double t = std::abs((u.adjoint() * v).trace());
            // With identical matrices t = 4 and (16 + 4) / 20 = 1; the bound requires t² ≥ 16 -
            // 4e-8, that is t ≥ about 4 - 5e-9.
            EXPECT_GE((t * t + 4.0) / 20.0, 1.0 - 2e-9);
            // The Frobenius distance, which also sees any global phase, must stay under 1e-4.
            EXPECT_LT((v - u).norm(), 1e-4);
        }
    }
}

TEST(WeylDecomposition, helpers) {
    // The result is non-negative for a negative argument (-1 mod 3 gives 2), and NaN passes
    // through.
    EXPECT_DOUBLE_EQ(fmod_nonnegative(-1.0, 3.0), 2.0);
    EXPECT_DOUBLE_EQ(fmod_nonnegative(7.0, 3.0), 1.0);
    EXPECT_TRUE(std::isnan(fmod_nonnegative(std::nan(""), 3.0)));

    std::mt19937 gen(1);
    const Eigen::Matrix4cd u = random_unitary(4, gen);
    // Into the magic basis is B^H u B with the normalised basis B; out of it is the inverse.
    Eigen::Matrix4cd b;
    b << 1, I1, 0, 0, 0, 0, I1, 1, 0, 0, I1, -1, 1, -I1, 0, 0;
    b /= std::sqrt(2.0);
    EXPECT_LT(distance(transform_magic_basis(u, true), b.adjoint() * u * b), 1e-14);
    // Going into the magic basis and back must return u within 1e-14.
    EXPECT_LT(distance(transform_magic_basis(transform_magic_basis(u, true), false), u), 1e-14);

    // A default-constructed record has empty factors, is not mirrored, and magic times
    // magic_adjoint_half is the identity.
    const WeylDecomposition empty;
    EXPECT_EQ(empty.k1l.size(), 0);
    EXPECT_FALSE(empty.mirrored);
    EXPECT_LT(distance(empty.magic * empty.magic_adjoint_half, Eigen::Matrix4cd::Identity()), 1e-15);
}

TEST(WeylDecomposition, refuses_a_matrix_that_is_not_4x4) {
    // Sizes 0, 2, 3 and 8, plus the non-square 4x2, must each throw std::invalid_argument.
    for (const int n : {0, 2, 3, 8}) {
        SCOPED_TRACE(n);
        const Eigen::MatrixXcd u = Eigen::MatrixXcd::Identity(n, n);
        EXPECT_THROW(WeylDecomposition(u, 1e-9), std::invalid_argument);
    }
    EXPECT_THROW(WeylDecomposition(Eigen::MatrixXcd::Identity(4, 2), 1e-9), std::invalid_argument);
}
