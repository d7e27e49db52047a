/*
 * Tests WeylSpecialisation: the specialize method of WeylDecomposition, the closeness and
 * uniform-value helpers, and the ZYZ and XYX Euler angle routines. Records are filled by hand with
 * chosen a, b, c and random 2x2 factors. Each is rebuilt with rebuild_from_weyl before and after
 * specialize, so the test can check that the described unitary is kept exactly at special points
 * and stays within the fidelity bound off them.
 */
#include "Utils/WeylSpecialisation.h"

#include "Core/QuantumCircuit/MathConstants.h"
#include "ReferenceGates.h"
#include "UnitaryChecks.h"
#include "Utils/WeylDecomposition.h"
#include "WeylRebuild.h"

#include <gtest/gtest.h>

using namespace Zelqor3;
using namespace reference;

TEST(WeylSpecialisation, each_class_at_its_exact_point_keeps_the_unitary) {
    struct Case {
        const char* name;
        double x, y, z;     // coordinates before
        double ex, ey, ez;  // coordinates after
        bool k2l_identity;  // the class folds k2l away entirely
        bool mirrored;
    };
    // Only mirrored_swap changes a value: c goes from -π/4 to +π/4 and mirrored is set. The
    // identity, swap and partial-swap classes must leave k2l as the identity.
    const std::vector<Case> cases = {
        {"identity", 0, 0, 0, 0, 0, 0, true, false},
        {"swap", quarter_pi, quarter_pi, quarter_pi, quarter_pi, quarter_pi, quarter_pi, true, false},
        {"mirrored_swap", quarter_pi, quarter_pi, -quarter_pi, quarter_pi, quarter_pi, quarter_pi, true, true},
        {"partial_swap", 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, true, false},
        {"partial_swap_flipped", 0.3, 0.3, -0.3, 0.3, 0.3, -0.3, true, false},
        {"controlled", 0.37, 0, 0, 0.37, 0, 0, false, false},
        {"swap_controlled", quarter_pi, quarter_pi, 0.2, quarter_pi, quarter_pi, 0.2, false, false},
        {"equal_first_two", 0.5, 0.5, 0.2, 0.5, 0.5, 0.2, false, false},
        {"equal_last_two", 0.6, 0.2, 0.2, 0.6, 0.2, 0.2, false, false},
        {"opposite_last_two", 0.6, 0.2, -0.2, 0.6, 0.2, -0.2, false, false},
        {"none", 0.6, 0.3, 0.1, 0.6, 0.3, 0.1, false, false},
    };
    std::mt19937 gen(17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeylDecomposition w;
        w.a = c.x;
        w.b = c.y;
        w.c = c.z;
        w.global_phase = 0.4;
        w.k1l = random_unitary(2, gen);
        w.k1r = random_unitary(2, gen);
        w.k2l = random_unitary(2, gen);
        w.k2r = random_unitary(2, gen);
        // The copy lets the "none" case check that specialize leaves k2l untouched.
        const Eigen::MatrixXcd old_k2l = w.k2l;
        const Eigen::Matrix4cd before = rebuild_from_weyl(w);
        w.specialize();
        EXPECT_NEAR(w.a, c.ex, 1e-15);
        EXPECT_NEAR(w.b, c.ey, 1e-15);
        EXPECT_NEAR(w.c, c.ez, 1e-15);
        EXPECT_EQ(w.mirrored, c.mirrored);
        if (c.k2l_identity) {
            EXPECT_EQ(w.k2l, Eigen::MatrixXcd::Identity(2, 2));
        }
        if (std::string(c.name) == "none") {
            EXPECT_EQ(w.k2l, old_k2l);
        }
        // At an exact point the closing phase correction adds nothing.
        EXPECT_LT((rebuild_from_weyl(w) - before).norm(), 1e-12);
    }
}

TEST(WeylSpecialisation, equal_first_two_moves_both_coordinates_to_their_mean) {
    // Off the exact point, the record must describe a unitary within the class's fidelity bound of
    // the one before: the interaction it rebuilds for has a = b.
    std::mt19937 gen(19);
    for (int trial = 0; trial < 30; ++trial) {
        // gap cycles through 1.6e-5, 3.2e-5 and 4.8e-5; for gap 3.2e-5 both a and b must become
        // 0.3 + 1.6e-5 = 0.300016.
        const double gap = (trial % 3 + 1) * 1.6e-5;
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", a - b " << gap);
        WeylDecomposition w;
        w.a = 0.3 + gap;
        w.b = 0.3;
        w.c = 0.1;
        w.k1l = random_unitary(2, gen);
        w.k1r = random_unitary(2, gen);
        w.k2l = random_unitary(2, gen);
        w.k2r = random_unitary(2, gen);
        const Eigen::Matrix4cd before = rebuild_from_weyl(w);
        w.specialize();
        // Equality is exact, and c must keep exactly 0.1.
        EXPECT_EQ(w.a, w.b);
        EXPECT_NEAR(w.a, 0.3 + gap / 2, 1e-15);
        EXPECT_EQ(w.c, 0.1);
        const double overlap = std::abs((before.adjoint() * rebuild_from_weyl(w)).trace());
        // 1 - (overlap² + 4)/20 is the infidelity of two 4x4 unitaries; it is 0 when overlap = 4.
        EXPECT_LE(1.0 - (overlap * overlap + 4.0) / 20.0, 1e-9);
    }
}

TEST(WeylSpecialisation, closeness_and_uniform_estimate) {
    WeylDecomposition w;
    w.a = 0.5;
    w.b = 0.3;
    w.c = 0.1;
    // An offset of 1e-5 in one value is accepted, 1e-4 is rejected, and a NaN value never counts
    // as near.
    EXPECT_TRUE(w.near_coordinates(0.5, 0.3, 0.1));
    EXPECT_TRUE(w.near_coordinates(0.5 + 1e-5, 0.3, 0.1));
    EXPECT_FALSE(w.near_coordinates(0.5 + 1e-4, 0.3, 0.1));
    w.a = std::nan("");
    EXPECT_FALSE(w.near_coordinates(0.5, 0.3, 0.1));
    // Inputs (0, 0, 3) are expected to give 32/3 ≈ 10.667, and three equal inputs give that same
    // value back.
    EXPECT_NEAR(w.nearest_uniform_coordinate(0, 0, 3), 32.0 / 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(w.nearest_uniform_coordinate(0.3, 0.3, 0.3), 0.3);
}

TEST(WeylSpecialisation, euler_angles_reproduce_random_unitaries) {
    std::mt19937 gen(23);
    for (int trial = 0; trial < 100; ++trial) {
        SCOPED_TRACE(trial);
        const Eigen::Matrix2cd u = random_unitary(2, gen);
        const EulerAngles zyz = euler_angles_zyz(u);
        // The angles must rebuild u as e^(i·phase) Rz(phi) Ry(theta) Rz(lambda) within 1e-12; the
        // XYX form is checked the same way, with phi and lambda at most π.
        EXPECT_LT(distance(std::exp(I1 * zyz.phase) * rz(zyz.phi) * ry(zyz.theta) * rz(zyz.lambda), u), 1e-12);
        const EulerAngles xyx = euler_angles_xyx(u);
        EXPECT_LT(distance(std::exp(I1 * xyx.phase) * rx(xyx.phi) * ry(xyx.theta) * rx(xyx.lambda), u), 1e-12);
        EXPECT_LE(xyx.phi, pi);
        EXPECT_LE(xyx.lambda, pi);
    }
    // A zero angle must give exactly the identity.
    EXPECT_EQ(rz_unitary(0.0), Eigen::MatrixXcd::Identity(2, 2));
    EXPECT_LT(distance(rz_unitary(0.7), rz(0.7)), 1e-15);
}
