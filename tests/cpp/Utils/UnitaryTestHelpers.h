#pragma once

// Independent reference formulas for the decomposition tests: random unitaries, Kronecker products
// and textbook gate matrices written out here rather than taken from the code under test.

#include <Eigen/Dense>
#include <cmath>
#include <complex>
#include <random>

namespace unitary_test {

using cd = std::complex<double>;
const cd I1(0.0, 1.0);

// Haar-random unitary: QR of a complex Gaussian matrix with the phases of R's diagonal removed.
inline Eigen::MatrixXcd random_unitary(int dim, std::mt19937& gen) {
    std::normal_distribution<double> normal(0.0, 1.0);
    Eigen::MatrixXcd z(dim, dim);
    for (int i = 0; i < dim; ++i) {
        for (int j = 0; j < dim; ++j) {
            z(i, j) = cd(normal(gen), normal(gen));
        }
    }
    Eigen::HouseholderQR<Eigen::MatrixXcd> qr(z);
    Eigen::MatrixXcd q = qr.householderQ();
    Eigen::MatrixXcd r = qr.matrixQR().triangularView<Eigen::Upper>();
    for (int j = 0; j < dim; ++j) {
        q.col(j) *= r(j, j) / std::abs(r(j, j));
    }
    return q;
}

inline Eigen::MatrixXcd kron(const Eigen::MatrixXcd& l, const Eigen::MatrixXcd& r) {
    Eigen::MatrixXcd out(l.rows() * r.rows(), l.cols() * r.cols());
    for (int i = 0; i < l.rows(); ++i) {
        for (int j = 0; j < l.cols(); ++j) {
            out.block(i * r.rows(), j * r.cols(), r.rows(), r.cols()) = l(i, j) * r;
        }
    }
    return out;
}

inline Eigen::Matrix2cd pauli_x() { return (Eigen::Matrix2cd() << 0, 1, 1, 0).finished(); }
inline Eigen::Matrix2cd pauli_y() { return (Eigen::Matrix2cd() << 0, -I1, I1, 0).finished(); }
inline Eigen::Matrix2cd pauli_z() { return (Eigen::Matrix2cd() << 1, 0, 0, -1).finished(); }
inline Eigen::Matrix2cd hadamard() { return (Eigen::Matrix2cd() << 1, 1, 1, -1).finished() / std::sqrt(2.0); }

inline Eigen::Matrix2cd rx(double t) {
    return (Eigen::Matrix2cd() << std::cos(t / 2), -I1 * std::sin(t / 2), -I1 * std::sin(t / 2), std::cos(t / 2))
        .finished();
}
inline Eigen::Matrix2cd ry(double t) {
    return (Eigen::Matrix2cd() << std::cos(t / 2), -std::sin(t / 2), std::sin(t / 2), std::cos(t / 2)).finished();
}
inline Eigen::Matrix2cd rz(double t) {
    return (Eigen::Matrix2cd() << std::exp(-I1 * t / 2.0), 0, 0, std::exp(I1 * t / 2.0)).finished();
}

// exp(i(a XX + b YY + c ZZ)): XX, YY and ZZ commute, so the exponential factorises; each factor is
// cos(t) I + i sin(t) P since P^2 = I.
inline Eigen::Matrix4cd weyl_interaction(double a, double b, double c) {
    const Eigen::Matrix4cd id = Eigen::Matrix4cd::Identity();
    const Eigen::Matrix4cd xx = kron(pauli_x(), pauli_x());
    const Eigen::Matrix4cd yy = kron(pauli_y(), pauli_y());
    const Eigen::Matrix4cd zz = kron(pauli_z(), pauli_z());
    return (std::cos(a) * id + I1 * std::sin(a) * xx) * (std::cos(b) * id + I1 * std::sin(b) * yy) *
           (std::cos(c) * id + I1 * std::sin(c) * zz);
}

// Two-qubit gates with the first named qubit (control) on the low-order bit of the index.
inline Eigen::Matrix4cd cz_matrix() { return Eigen::Vector4cd(1, 1, 1, -1).asDiagonal(); }
inline Eigen::Matrix4cd cnot_matrix() {
    Eigen::Matrix4cd m = Eigen::Matrix4cd::Zero();
    m(0, 0) = m(2, 2) = 1;
    m(1, 3) = m(3, 1) = 1;
    return m;
}
inline Eigen::Matrix4cd swap_matrix() {
    Eigen::Matrix4cd m = Eigen::Matrix4cd::Zero();
    m(0, 0) = m(3, 3) = 1;
    m(1, 2) = m(2, 1) = 1;
    return m;
}
inline Eigen::Matrix4cd iswap_matrix() {
    Eigen::Matrix4cd m = Eigen::Matrix4cd::Zero();
    m(0, 0) = m(3, 3) = 1;
    m(1, 2) = m(2, 1) = I1;
    return m;
}

// Largest entry-wise distance between a and e^(i*phi) b, minimised over the phase.
inline double distance_up_to_phase(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b) {
    const cd overlap = (b.adjoint() * a).trace();
    const cd phase = std::abs(overlap) > 0 ? overlap / std::abs(overlap) : cd(1.0);
    return (a - phase * b).cwiseAbs().maxCoeff();
}

inline double distance(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b) { return (a - b).cwiseAbs().maxCoeff(); }

}  // namespace unitary_test
