/*
 * Tests the gate factories. The named ones build an uncontrolled, undaggered QGate with no matrix,
 * its name taken from gate_type_name and its targets and angles stored as given. The matrix ones
 * reduce a 2x2 complex matrix to four U4 angles, which reproduce it including its global phase, or
 * three U3 angles, which reproduce it up to a phase. Results are checked against reference
 * matrices built independently in ReferenceGates, on known gates, structured unitaries with exact
 * zeros and random unitaries. A dynamic matrix must be 2x2 or the factory throws
 * std::invalid_argument.
 */
#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/MathConstants.h"
#include "ReferenceGates.h"
#include "UnitaryChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Zelqor3;

namespace {

using C = std::complex<double>;
using Qubits = std::vector<std::size_t>;
using Angles = std::vector<double>;

// Bound for every angle and matrix-entry comparison in this file; the range checks add it only on
// the upper side.
constexpr double tolerance = 1e-12;

// Reference matrices, written from the gate definitions rather than from the model's code.
Eigen::Matrix2cd u4_reference(const Angles& a) { return reference::u4(a.at(0), a.at(1), a.at(2), a.at(3)); }

// U3 has no global-phase angle, so the U3 test fits the phase before comparing.
Eigen::Matrix2cd u3_reference(const Angles& a) { return reference::u3(a.at(0), a.at(1), a.at(2)); }

// A Haar-random unitary times a random global phase.
Eigen::Matrix2cd random_unitary(std::mt19937_64& rng) {
    const Eigen::Matrix2cd q = reference::random_unitary(2, rng);
    std::uniform_real_distribution<double> angle(-pi, pi);
    // One unit phase shifts every entry's argument by the same amount, which U4 must absorb in its
    // phase angle and U3 must drop.
    return std::polar(1.0, angle(rng)) * q;
}

// Unitaries whose zero entries exercise the signed-zero cases of the angle formulas.
std::vector<Eigen::Matrix2cd> structured_unitaries(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> angle(-pi, pi);
    std::vector<Eigen::Matrix2cd> out;
    // 50 rounds of one diagonal and one anti-diagonal matrix give 100 matrices; the sign loop
    // below adds 8 more, 108 in all.
    for (int k = 0; k < 50; ++k) {
        Eigen::Matrix2cd diagonal = Eigen::Matrix2cd::Zero();
        // The off-diagonal entries are exact zeros, so the column magnitudes are exactly 1 and 0
        // with no rounding.
        diagonal(0, 0) = std::polar(1.0, angle(rng));
        diagonal(1, 1) = std::polar(1.0, angle(rng));
        out.push_back(diagonal);
        Eigen::Matrix2cd anti = Eigen::Matrix2cd::Zero();
        anti(0, 1) = std::polar(1.0, angle(rng));
        anti(1, 0) = std::polar(1.0, angle(rng));
        out.push_back(anti);
    }
    // Real sign patterns, where the arguments land exactly on 0 or pi.
    for (double s00 : {1.0, -1.0}) {
        for (double s11 : {1.0, -1.0}) {
            Eigen::Matrix2cd d;
            // Eigen's comma initializer fills row by row, so d is diag(s00, s11) and a holds s00
            // at (0,1) and s11 at (1,0).
            d << s00, 0, 0, s11;
            out.push_back(d);
            Eigen::Matrix2cd a;
            a << 0, s00, s11, 0;
            out.push_back(a);
        }
    }
    return out;
}

// A zero-sized m_matrix shows that the factory keeps only angles, even when it was given a matrix.
void expect_single_qubit_gate(const QGate& gate, int type, std::size_t qubit, std::size_t angles) {
    EXPECT_EQ(gate.gate_type(), type);
    EXPECT_EQ(gate.m_name, gate_type_name(type));
    EXPECT_EQ(gate.target_qubits(), (Qubits{qubit}));
    EXPECT_TRUE(gate.control_qubits().empty());
    EXPECT_FALSE(gate.is_dagger());
    EXPECT_EQ(gate.m_matrix.size(), 0);
    EXPECT_EQ(gate.parameters().size(), angles);
}

// ASSERT_EQ in a void helper returns from the helper only; the calling test goes on with its next
// case.
void expect_angles_near(const Angles& actual, const Angles& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NEAR(actual[k], expected[k], tolerance) << "angle " << k;
    }
}

}  // namespace

TEST(gate_factory, named_factories) {
    struct Case {
        const char* name;
        std::function<QGate()> make;
        int type;
        Qubits targets;
        Angles angles;
    };
    // Two-qubit factories store targets in argument order without checks, so CNOT on qubit 2 twice
    // and CZ(5, 3) come back unchanged, and the largest size_t index is kept as it is.
    const std::vector<Case> cases = {
        {"x", [] { return make_gate_x(3); }, X, {3}, {}},
        {"x1", [] { return make_gate_x1(1); }, X1, {1}, {}},
        {"h", [] { return make_gate_h(0); }, H, {0}, {}},
        {"t", [] { return make_gate_t(7); }, T, {7}, {}},
        {"s", [] { return make_gate_s(2); }, S, {2}, {}},
        {"p", [] { return make_gate_p(1, 0.5); }, P, {1}, {0.5}},
        {"rx", [] { return make_gate_rx(1, -0.5); }, RX, {1}, {-0.5}},
        {"ry", [] { return make_gate_ry(4, 1.25); }, RY, {4}, {1.25}},
        {"rz", [] { return make_gate_rz(5, 3.5); }, RZ, {5}, {3.5}},
        {"u1", [] { return make_gate_u1(6, 0.75); }, U1, {6}, {0.75}},
        {"rphi", [] { return make_gate_rphi(0, 0.1, 0.2); }, RPHI, {0}, {0.1, 0.2}},
        {"u3", [] { return make_gate_u3(0, 0.1, 0.2, 0.3); }, U3, {0}, {0.1, 0.2, 0.3}},
        {"cnot", [] { return make_gate_cnot(3, 5); }, CNOT, {3, 5}, {}},
        {"cnot on one qubit twice", [] { return make_gate_cnot(2, 2); }, CNOT, {2, 2}, {}},
        {"cz keeps argument order", [] { return make_gate_cz(5, 3); }, CZ, {5, 3}, {}},
        {"huge qubit index", [] { return make_gate_h(~std::size_t{0}); }, H, {~std::size_t{0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QGate gate = c.make();
        EXPECT_EQ(gate.gate_type(), c.type);
        EXPECT_EQ(gate.m_name, gate_type_name(c.type));
        EXPECT_EQ(gate.target_qubits(), c.targets);
        EXPECT_TRUE(gate.control_qubits().empty());
        EXPECT_FALSE(gate.is_dagger());
        // Compared exactly, because the angles are stored without arithmetic.
        EXPECT_EQ(gate.parameters(), c.angles);
        EXPECT_EQ(gate.m_matrix.size(), 0);
    }
}

TEST(gate_factory, angles_are_stored_unchecked) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QGate gate = make_gate_u3(0, nan, inf, -inf);
    const Angles angles = gate.parameters();
    ASSERT_EQ(angles.size(), 3u);
    // NaN is tested with isnan because it never compares equal, not even to itself.
    EXPECT_TRUE(std::isnan(angles[0]));
    EXPECT_EQ(angles[1], inf);
    EXPECT_EQ(angles[2], -inf);
}

TEST(gate_factory, matrix_factories_on_known_matrices) {
    struct Case {
        const char* name;
        Eigen::Matrix2cd m;
        Angles u4;
        Angles u3;
    };
    Eigen::Matrix2cd identity = Eigen::Matrix2cd::Identity();
    Eigen::Matrix2cd x, z;
    x << 0, 1, 1, 0;
    z << 1, 0, 0, -1;
    // Scaling by 2 still gives the identity's angles, so the magnitude is dropped rather than
    // rejected. X sits on the range bounds checked below: its U4 alpha is pi/2 and its gamma is
    // pi.
    const std::vector<Case> cases = {
        {"identity", identity, {0, 0, 0, 0}, {0, 0, 0}},
        {"twice identity", 2.0 * identity, {0, 0, 0, 0}, {0, 0, 0}},
        {"X", x, {pi / 2, -pi, pi, 0}, {pi, -pi / 2, pi / 2}},
        {"Z", z, {pi / 2, 0, 0, pi}, {0, pi / 2, pi / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QGate u4 = make_gate_u4_from_matrix(2, c.m);
        expect_single_qubit_gate(u4, U4, 2, 4);
        expect_angles_near(u4.parameters(), c.u4);
        const QGate u3 = make_gate_u3_from_matrix(2, c.m);
        expect_single_qubit_gate(u3, U3, 2, 3);
        expect_angles_near(u3.parameters(), c.u3);
    }
}

// diag(1, 0) is not unitary: U4 returns all zeros without throwing, while every U3 angle comes
// back NaN.
TEST(gate_factory, singular_matrix_is_not_an_error) {
    Eigen::Matrix2cd m = Eigen::Matrix2cd::Zero();
    m(0, 0) = 1.0;
    expect_angles_near(make_gate_u4_from_matrix(0, m).parameters(), {0, 0, 0, 0});
    for (double angle : make_gate_u3_from_matrix(0, m).parameters()) {
        EXPECT_TRUE(std::isnan(angle));
    }
}

TEST(gate_factory, u4_from_matrix_reproduces_unitary_with_phase) {
    std::mt19937_64 rng(20261214);
    // 108 structured matrices and then 2000 random ones, all from one seeded generator so that a
    // failing case index can be reproduced.
    std::vector<Eigen::Matrix2cd> inputs = structured_unitaries(rng);
    for (int k = 0; k < 2000; ++k) {
        inputs.push_back(random_unitary(rng));
    }
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const Eigen::Matrix2cd& m = inputs[k];
        const QGate gate = make_gate_u4_from_matrix(1, m);
        const Angles a = gate.parameters();
        ASSERT_EQ(a.size(), 4u);
        // This is the largest absolute entry difference, so the global phase must match too, not
        // just the gate's action.
        EXPECT_LE((u4_reference(a) - m).cwiseAbs().maxCoeff(), tolerance) << "case " << k << "\n" << m;
        // Documented ranges: alpha in [-pi/2, pi/2], gamma in [0, pi].
        EXPECT_LE(std::abs(a[0]), pi / 2 + tolerance);
        // There is no tolerance below zero, and a gamma of -0.0 still passes since -0.0 >= 0.0
        // holds.
        EXPECT_GE(a[2], 0.0);
        EXPECT_LE(a[2], pi + tolerance);
    }
}

TEST(gate_factory, u3_from_matrix_reproduces_unitary_up_to_global_phase) {
    std::mt19937_64 rng(7001);
    std::vector<Eigen::Matrix2cd> inputs = structured_unitaries(rng);
    for (int k = 0; k < 2000; ++k) {
        inputs.push_back(random_unitary(rng));
    }
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const Eigen::Matrix2cd& m = inputs[k];
        const Angles a = make_gate_u3_from_matrix(0, m).parameters();
        ASSERT_EQ(a.size(), 3u);
        const Eigen::Matrix2cd u = u3_reference(a);
        // The phase that best maps u onto m; for unitaries it has modulus one.
        const C phase = (u.adjoint() * m).trace() / 2.0;
        // For 2x2 unitaries, |tr(u†m)|/2 reaches 1 only when u†m is a multiple of the identity. A
        // modulus near 1 therefore shows that u and m differ by a phase alone.
        EXPECT_NEAR(std::abs(phase), 1.0, tolerance) << "case " << k;
        EXPECT_LE((phase * u - m).cwiseAbs().maxCoeff(), tolerance) << "case " << k << "\n" << m;
        // Theta, the first U3 angle, must lie in [0, pi].
        EXPECT_GE(a[0], 0.0);
        EXPECT_LE(a[0], pi + tolerance);
    }
}

TEST(gate_factory, dynamic_matrices_must_be_2x2) {
    std::mt19937_64 rng(99);
    const Eigen::Matrix2cd fixed = random_unitary(rng);
    const Eigen::MatrixXcd dynamic = fixed;
    // Exact equality: dynamic and fixed-size inputs must give bit-identical angles, not just close
    // ones.
    EXPECT_EQ(make_gate_u4_from_matrix(0, dynamic).parameters(), make_gate_u4_from_matrix(0, fixed).parameters());
    EXPECT_EQ(make_gate_u3_from_matrix(0, dynamic).parameters(), make_gate_u3_from_matrix(0, fixed).parameters());

    // Expressions work in both shapes.
    const Eigen::MatrixXcd big = Eigen::MatrixXcd::Identity(4, 4);
    // A 2x2 block of a larger dynamic matrix is accepted as the argument; the top-left block of
    // the 4x4 identity is the identity, so all its angles are zero.
    expect_angles_near(make_gate_u4_from_matrix(0, big.block(0, 0, 2, 2)).parameters(), {0, 0, 0, 0});
    const Eigen::Matrix2cd product = fixed * fixed;
    // The unevaluated product fixed * fixed is passed directly and must reproduce the stored
    // product.
    EXPECT_LE((u4_reference(make_gate_u4_from_matrix(0, fixed * fixed).parameters()) - product).cwiseAbs().maxCoeff(),
              tolerance);

    struct Case {
        Eigen::Index rows;
        Eigen::Index cols;
    };
    // Square sizes other than 2, including empty, and the non-square 2x3 are all rejected, both as
    // matrices and as blocks of the 4x4 identity, which every listed shape fits inside.
    for (const Case& c : std::vector<Case>{{1, 1}, {0, 0}, {3, 3}, {2, 3}, {4, 4}}) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
        const Eigen::MatrixXcd m = Eigen::MatrixXcd::Identity(c.rows, c.cols);
        EXPECT_THROW(make_gate_u4_from_matrix(0, m), std::invalid_argument);
        EXPECT_THROW(make_gate_u3_from_matrix(0, m), std::invalid_argument);
        EXPECT_THROW(make_gate_u4_from_matrix(0, big.block(0, 0, c.rows, c.cols)), std::invalid_argument);
    }
}
