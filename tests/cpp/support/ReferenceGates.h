#pragma once
// Gate matrices written from their textbook definitions (Pauli exponentials, Kronecker products,
// products of rotations), independent of the library's own entry-by-entry formulas. Every test that
// checks a matrix or a circuit against "the gate" takes the gate from here.

#include <cmath>
#include <complex>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/MathConstants.h"

namespace reference {

using cd = std::complex<double>;
using Mat = Eigen::MatrixXcd;
using Zelqor3::pi;

inline const cd I1(0.0, 1.0);

inline Mat identity(int n) { return Mat::Identity(n, n); }

inline Mat pauli_x() {
    Mat m(2, 2);
    m << 0, 1, 1, 0;
    return m;
}

inline Mat pauli_z() {
    Mat m(2, 2);
    m << 1, 0, 0, -1;
    return m;
}

// Y = i X Z
inline Mat pauli_y() { return I1 * pauli_x() * pauli_z(); }

inline Mat ket0_bra0() {
    Mat m = Mat::Zero(2, 2);
    m(0, 0) = 1;
    return m;
}

inline Mat ket1_bra1() {
    Mat m = Mat::Zero(2, 2);
    m(1, 1) = 1;
    return m;
}

// kron(a, b): a acts on the more significant index bit, b on the less significant one.
inline Mat kron(const Mat& a, const Mat& b) {
    Mat m(a.rows() * b.rows(), a.cols() * b.cols());
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < a.cols(); ++j) m.block(i * b.rows(), j * b.cols(), b.rows(), b.cols()) = a(i, j) * b;
    return m;
}

// exp(-i theta/2 P) for an involution P (P*P = 1).
inline Mat exp_pauli(double theta, const Mat& p) {
    return std::cos(theta / 2) * identity(static_cast<int>(p.rows())) - I1 * std::sin(theta / 2) * p;
}

inline Mat rx(double t) { return exp_pauli(t, pauli_x()); }
inline Mat ry(double t) { return exp_pauli(t, pauli_y()); }
inline Mat rz(double t) { return exp_pauli(t, pauli_z()); }
inline Mat phase_gate(double t) { return std::polar(1.0, t / 2) * rz(t); }
inline Mat rphi(double theta, double phi) { return rz(phi) * rx(theta) * rz(-phi); }
inline Mat u3(double theta, double phi, double lambda) {
    return std::polar(1.0, (phi + lambda) / 2) * rz(phi) * ry(theta) * rz(lambda);
}
inline Mat u4(double a, double b, double g, double d) { return std::polar(1.0, a) * rz(b) * ry(g) * rz(d); }
inline Mat hadamard() { return (pauli_x() + pauli_z()) / std::sqrt(2.0); }

// Controlled u: control on the more significant bit.
inline Mat controlled_high(const Mat& u) { return kron(ket0_bra0(), identity(2)) + kron(ket1_bra1(), u); }
// Controlled u: control on the less significant bit.
inline Mat controlled_low(const Mat& u) { return kron(identity(2), ket0_bra0()) + kron(u, ket1_bra1()); }

inline Mat xx() { return kron(pauli_x(), pauli_x()); }
inline Mat yy() { return kron(pauli_y(), pauli_y()); }
inline Mat zz() { return kron(pauli_z(), pauli_z()); }

inline Mat swap_gate() { return (identity(4) + xx() + yy() + zz()) / 2.0; }
// exp(i phi (XX + YY)); XX and YY commute. ISWAP is phi = pi/4, its square root phi = pi/8.
inline Mat xy_rotation(double phi) { return exp_pauli(-2 * phi, xx()) * exp_pauli(-2 * phi, yy()); }

// Two controls on the two more significant bits, then the flipped qubit.
inline Mat toffoli() {
    const Mat both = kron(ket1_bra1(), ket1_bra1());
    return kron(identity(4) - both, identity(2)) + kron(both, pauli_x());
}

// exp(i(a XX + b YY + c ZZ)): XX, YY and ZZ commute, so the exponential factorises.
inline Mat weyl_interaction(double a, double b, double c) {
    return exp_pauli(-2 * a, xx()) * exp_pauli(-2 * b, yy()) * exp_pauli(-2 * c, zz());
}

}  // namespace reference
