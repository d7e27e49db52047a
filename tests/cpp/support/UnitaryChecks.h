#pragma once
// Random inputs and distances for the numeric tests: seeded random unitaries, angles and qubit
// choices, and the entry-wise distance between two matrices, plain or up to a global phase.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/MathConstants.h"

namespace reference {

// Haar-random unitary: QR of a complex Gaussian matrix with the phases of R's diagonal removed.
template <typename Generator>
Eigen::MatrixXcd random_unitary(int dim, Generator& gen) {
    std::normal_distribution<double> normal(0.0, 1.0);
    Eigen::MatrixXcd z(dim, dim);
    for (int i = 0; i < dim; ++i) {
        for (int j = 0; j < dim; ++j) {
            z(i, j) = std::complex<double>(normal(gen), normal(gen));
        }
    }
    Eigen::HouseholderQR<Eigen::MatrixXcd> qr(z);
    Eigen::MatrixXcd q = qr.householderQ();
    const Eigen::MatrixXcd r = qr.matrixQR().triangularView<Eigen::Upper>();
    for (int j = 0; j < dim; ++j) {
        q.col(j) *= r(j, j) / std::abs(r(j, j));
    }
    return q;
}

// A random local two-qubit gate: the Kronecker product of two random one-qubit unitaries. The right
// factor is drawn first.
template <typename Generator>
Eigen::MatrixXcd random_local(Generator& gen) {
    const Eigen::MatrixXcd right = random_unitary(2, gen);
    const Eigen::MatrixXcd left = random_unitary(2, gen);
    Eigen::MatrixXcd out(4, 4);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) out.block(2 * i, 2 * j, 2, 2) = left(i, j) * right;
    return out;
}

inline std::vector<double> random_angles(std::size_t n, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> angle(-2 * Zelqor3::pi, 2 * Zelqor3::pi);
    std::vector<double> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(angle(rng));
    return out;
}

// `count` distinct qubits out of 0..pool-1, in random order.
inline std::vector<std::size_t> random_qubits(std::size_t count, std::size_t pool, std::mt19937_64& rng) {
    std::vector<std::size_t> all(pool);
    for (std::size_t i = 0; i < pool; ++i) all[i] = i;
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(count);
    return all;
}

// Largest entry-wise distance; infinite when the shapes differ.
inline double distance(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return std::numeric_limits<double>::infinity();
    return (a - b).cwiseAbs().maxCoeff();
}

// Largest entry-wise distance between a and e^(i*phi) b, minimised over the phase.
inline double distance_up_to_phase(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b) {
    const std::complex<double> overlap = (b.adjoint() * a).trace();
    const std::complex<double> phase = std::abs(overlap) > 0 ? overlap / std::abs(overlap) : std::complex<double>(1.0);
    return distance(a, phase * b);
}

}  // namespace reference
