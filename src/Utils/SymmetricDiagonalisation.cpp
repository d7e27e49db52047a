/*
 * Diagonalises a complex symmetric 4x4 matrix by a real orthogonal matrix found at random. Each
 * attempt weighs the real and imaginary parts with two normal samples, takes the eigenvectors of
 * that real symmetric sum as p, reads d from p^T m p, and stops once p diag(d) p^T rebuilds m. A
 * seed fixed on the thread by set_diagonalisation_seed applies only to calls made after it.
 */
#include "Utils/SymmetricDiagonalisation.h"

#include <Eigen/Eigenvalues>
#include <limits>
#include <random>
#include <stdexcept>

namespace Zelqor3 {

namespace {

constexpr int max_attempts = 100;
constexpr double relative_precision = 1e-13;

thread_local std::optional<std::uint32_t> fixed_seed;

std::uint32_t next_seed() {
    if (fixed_seed) {
        return *fixed_seed;
    }
    // Opening the device costs far more than a whole diagonalisation, so each thread keeps one.
    thread_local std::random_device device;
    return static_cast<std::uint32_t>(device());
}

}  // namespace

void set_diagonalisation_seed(std::optional<std::uint32_t> seed) { fixed_seed = seed; }

DiagonalisationOutcome diagonalize_complex_symmetric(const Eigen::Matrix4cd& m, Eigen::Matrix4cd& p,
                                                     Eigen::Vector4cd& d) {
    // A fresh generator for each call, so with a fixed seed every call replays the same weights.
    std::mt19937 generator(next_seed());
    std::normal_distribution<double> normal(0.0, 1.0);

    const Eigen::Matrix4d re = m.real();
    const Eigen::Matrix4d im = m.imag();
    const double m_norm = m.squaredNorm();

    DiagonalisationOutcome outcome;
    outcome.residual = std::numeric_limits<double>::infinity();
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix4d> solver;
    for (int attempt = 1; attempt <= max_attempts; ++attempt) {
        const double c = normal(generator);
        const double dd = normal(generator);
        const Eigen::Matrix4d a = c * re + dd * im;
        solver.compute(a, Eigen::ComputeEigenvectors);
        if (solver.info() != Eigen::Success) {
            throw std::runtime_error("Eigen decomposition failed!");
        }
        const Eigen::Matrix4cd candidate = solver.eigenvectors().cast<std::complex<double>>();
        const Eigen::Matrix4cd t = candidate.transpose() * m;
        Eigen::Vector4cd diagonal;
        for (int j = 0; j < 4; ++j) {
            // d_j = p_j^T m p_j, summing row j of p^T m against column j of p.
            diagonal(j) = t.row(j).transpose().cwiseProduct(candidate.col(j)).sum();
        }
        const Eigen::Matrix4cd rebuilt = candidate * diagonal.asDiagonal() * candidate.transpose();
        const double error = (rebuilt - m).squaredNorm();
        // The smaller of the two norms scales the error; a zero m gives an infinite residual yet
        // is accepted, since its error is 0 <= 0.
        const double scale = std::min(rebuilt.squaredNorm(), m_norm);
        const double residual = scale > 0.0 ? error / scale : std::numeric_limits<double>::infinity();
        outcome.attempts = attempt;
        // The first attempt is always kept, so a NaN input still leaves p and d written.
        if (attempt == 1 || residual < outcome.residual) {
            outcome.residual = residual;
            p = candidate;
            d = diagonal;
        }
        // The squared error within (1e-13)^2 of the scale, so the relative residual is at most
        // 1e-26.
        if (error <= relative_precision * relative_precision * scale) {
            outcome.accepted = true;
            outcome.residual = residual;
            p = candidate;
            d = diagonal;
            return outcome;
        }
    }
    return outcome;
}

}  // namespace Zelqor3
