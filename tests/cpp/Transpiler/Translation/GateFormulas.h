#pragma once

// Textbook gate formulas for the transpiler tests' expectations, and the unitary of a gate list through
// the independent dense simulator, with the translation pass's internal one-control types (40 to 54)
// read as the one-qubit gate they stand for under their control.

#include <Eigen/Dense>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "DenseSimulator.h"

namespace reference_unitary {

using cd = std::complex<double>;
inline const cd kI(0.0, 1.0);
inline const double kPi = 3.14159265358979323846;

inline Eigen::Matrix2cd m2(cd a, cd b, cd c, cd d) { return (Eigen::Matrix2cd() << a, b, c, d).finished(); }
inline Eigen::Matrix2cd rx(double t) {
    return m2(std::cos(t / 2), -kI * std::sin(t / 2), -kI * std::sin(t / 2), std::cos(t / 2));
}
inline Eigen::Matrix2cd ry(double t) { return m2(std::cos(t / 2), -std::sin(t / 2), std::sin(t / 2), std::cos(t / 2)); }
inline Eigen::Matrix2cd rz(double t) { return m2(std::exp(-kI * t / 2.0), 0, 0, std::exp(kI * t / 2.0)); }
inline Eigen::Matrix2cd phase(double l) { return m2(1, 0, 0, std::exp(kI * l)); }
inline Eigen::Matrix2cd u3(double t, double f, double l) {
    return m2(std::cos(t / 2), -std::exp(kI * l) * std::sin(t / 2), std::exp(kI * f) * std::sin(t / 2),
              std::exp(kI * (f + l)) * std::cos(t / 2));
}
inline Eigen::Matrix2cd pauli_x() { return m2(0, 1, 1, 0); }
inline Eigen::Matrix2cd pauli_y() { return m2(0, -kI, kI, 0); }
inline Eigen::Matrix2cd pauli_z() { return m2(1, 0, 0, -1); }

// The one-qubit base type of an internal one-control type, -1 for any other type.
inline int base_of_controlled(int type) {
    switch (type) {
        case 40:
            return 6;
        case 41:
            return 8;
        case 42:
            return 9;
        case 43:
            return 10;
        case 44:
            return 11;
        case 45:
            return 12;
        case 46:
            return 13;
        case 48:
            return 16;
        case 49:
            return 17;
        case 50:
            return 18;
        case 51:
            return 19;
        case 52:
            return 20;
        case 53:
            return 21;
        case 54:
            return 22;
        default:
            return -1;
    }
}

inline Eigen::MatrixXcd unitary(std::vector<Zelqor3::QGate> gates, std::size_t qubit_count) {
    for (Zelqor3::QGate& g : gates) {
        const int base = base_of_controlled(g.gate_type());
        if (base >= 0) g.m_gate_type = base;
    }
    return transpiler_test::dense_unitary(gates, qubit_count);
}

inline bool equal_up_to_phase(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b, double tol) {
    return transpiler_test::equal_up_to_phase(a, b, tol);
}

inline bool equal_exactly(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b, double tol) {
    return transpiler_test::equal_exactly(a, b, tol);
}

}  // namespace reference_unitary
