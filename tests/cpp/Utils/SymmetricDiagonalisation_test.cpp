/*
 * Tests diagonalize_complex_symmetric, which fills p and d for a complex symmetric 4x4 input and
 * returns an outcome with accepted, residual and attempts. The tests require p to be real
 * orthogonal and p·diag(d)·pᵀ to rebuild the input. A non-diagonalisable input must be reported
 * after 100 attempts, with the best attempt kept in p and d. SeedReset clears any seed set through
 * set_diagonalisation_seed when its scope ends, so a fixed seed cannot leak into later tests.
 */
#include "Utils/SymmetricDiagonalisation.h"

#include "ReferenceGates.h"
#include "UnitaryChecks.h"

#include <gtest/gtest.h>

using namespace Zelqor3;
using namespace reference;

namespace {

// u^T u of a unitary u is a complex symmetric unitary, the form the Weyl decomposition hands over.
Eigen::Matrix4cd symmetric_unitary(std::mt19937& gen) {
    const Eigen::Matrix4cd u = random_unitary(4, gen);
    // (uᵀu)ᵀ = uᵀu makes the result symmetric, and as a product of unitaries it is unitary.
    return u.transpose() * u;
}

struct SeedReset {
    // The reset runs in the destructor, so it also happens when an assertion aborts the test
    // early.
    ~SeedReset() { set_diagonalisation_seed(std::nullopt); }
};

}  // namespace

TEST(diagonalize_complex_symmetric, random_symmetric_unitaries_are_diagonalised_by_real_orthogonal_matrices) {
    std::mt19937 gen(11);
    for (int trial = 0; trial < 50; ++trial) {
        SCOPED_TRACE(trial);
        const Eigen::Matrix4cd m = symmetric_unitary(gen);
        Eigen::Matrix4cd p;
        Eigen::Vector4cd d;
        const DiagonalisationOutcome outcome = diagonalize_complex_symmetric(m, p, d);
        EXPECT_TRUE(outcome.accepted);
        // The residual is a squared relative error, so 1e-26 corresponds to about 1e-13 in
        // relative Frobenius norm.
        EXPECT_LE(outcome.residual, 1e-26);
        // p is stored as complex, but its imaginary part must be zero to within 1e-300.
        EXPECT_LT(p.imag().cwiseAbs().maxCoeff(), 1e-300);
        EXPECT_LT(distance(p.real().transpose() * p.real(), Eigen::Matrix4cd::Identity()), 1e-12);
        EXPECT_LT(distance(p * d.asDiagonal() * p.transpose(), m), 1e-12);
    }
}

TEST(diagonalize_complex_symmetric, identity_and_diagonal_inputs) {
    Eigen::Matrix4cd p;
    Eigen::Vector4cd d;
    const DiagonalisationOutcome identity = diagonalize_complex_symmetric(Eigen::Matrix4cd::Identity(), p, d);
    EXPECT_TRUE(identity.accepted);
    // An input that is already diagonal is accepted on the first attempt.
    EXPECT_EQ(identity.attempts, 1);
    EXPECT_LT(distance(d, Eigen::Vector4cd::Ones()), 1e-14);

    const Eigen::Vector4cd entries(std::exp(I1 * 0.1), std::exp(I1 * 0.7), std::exp(I1 * 1.9), std::exp(-I1 * 2.4));
    const Eigen::Matrix4cd diagonal = entries.asDiagonal();
    ASSERT_TRUE(diagonalize_complex_symmetric(diagonal, p, d).accepted);
    // P is a signed permutation: each column has one entry of modulus 1, and D follows the columns.
    for (int j = 0; j < 4; ++j) {
        int row = 0;
        // maxCoeff(&row) reports which input entry column j picks out, so d(j) can be checked
        // against that entry.
        EXPECT_NEAR(p.col(j).cwiseAbs().maxCoeff(&row), 1.0, 1e-12);
        EXPECT_LT(std::abs(d(j) - entries(row)), 1e-12);
    }
}

TEST(diagonalize_complex_symmetric, a_non_diagonalisable_input_is_reported_and_keeps_the_best_attempt) {
    // A symmetric matrix whose real and imaginary parts do not commute has no common real
    // eigenbasis, so no attempt can meet the precision.
    Eigen::Matrix4cd m = Eigen::Matrix4cd::Zero();
    // The top-left block [[1, i], [i, -1]] has real part diag(1, -1) and imaginary part [[0, 1],
    // [1, 0]], and these two anticommute.
    m(0, 0) = 1.0;
    m(1, 1) = -1.0;
    m(0, 1) = m(1, 0) = I1;
    m(2, 2) = m(3, 3) = 1.0;
    Eigen::Matrix4cd p;
    Eigen::Vector4cd d;
    const DiagonalisationOutcome outcome = diagonalize_complex_symmetric(m, p, d);
    EXPECT_FALSE(outcome.accepted);
    // 100 is the attempt cap: the failing input must use every attempt.
    EXPECT_EQ(outcome.attempts, 100);
    const Eigen::Matrix4cd rebuilt = p * d.asDiagonal() * p.transpose();
    // The residual is recomputed from the kept p and d with the smaller squared norm as divisor;
    // it must equal the reported one exactly, so the kept result is the one that was scored.
    const double kept = (rebuilt - m).squaredNorm() / std::min(rebuilt.squaredNorm(), m.squaredNorm());
    EXPECT_DOUBLE_EQ(kept, outcome.residual);
    EXPECT_GT(outcome.residual, 1e-26);
}

TEST(diagonalize_complex_symmetric, a_fixed_seed_repeats_the_result) {
    SeedReset reset;
    std::mt19937 gen(5);
    const Eigen::Matrix4cd m = symmetric_unitary(gen);
    Eigen::Matrix4cd p1, p2;
    Eigen::Vector4cd d1, d2;
    // The seed is set before both calls, and EXPECT_EQ compares the results bit for bit, not
    // within a tolerance.
    set_diagonalisation_seed(1234u);
    diagonalize_complex_symmetric(m, p1, d1);
    diagonalize_complex_symmetric(m, p2, d2);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(d1, d2);
}
