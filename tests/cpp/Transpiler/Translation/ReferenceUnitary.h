#pragma once

// Multiplies out a gate list over qubits 0 .. n-1 (qubit b is bit b of the index) with gate
// matrices written here from their textbook definitions, independently of the circuit model.
// Covers every gate type the transpiler emits or reads, the internal one-control types included.

#include <Eigen/Dense>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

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

// exp(-i t/2 A (x) B) with A on bit 0 and B on bit 1, for Pauli matrices A and B (A(x)B squares to 1).
inline Eigen::Matrix4cd pauli_rotation(const Eigen::Matrix2cd& a, const Eigen::Matrix2cd& b, double t) {
    Eigen::Matrix4cd ab;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            ab(i, j) = b(i >> 1, j >> 1) * a(i & 1, j & 1);
        }
    }
    return std::cos(t / 2) * Eigen::Matrix4cd::Identity() - kI * std::sin(t / 2) * ab;
}

// A one-qubit gate matrix by type (base types and the internal one-control types 40 to 54).
inline Eigen::Matrix2cd one_qubit_matrix(int type, const std::vector<double>& p) {
    switch (type) {
        case 4:
            return Eigen::Matrix2cd::Identity();
        case 5:
            return pauli_x();
        case 6:
        case 40:
            return pauli_y();
        case 7:
            return pauli_z();
        case 8:
        case 41:
            return rx(kPi / 2);
        case 9:
        case 42:
            return ry(kPi / 2);
        case 10:
        case 43:
            return rz(kPi / 2);
        case 11:
        case 44:
            return m2(1, 1, 1, -1) / std::sqrt(2.0);
        case 12:
        case 45:
            return phase(kPi / 4);
        case 13:
        case 46:
            return phase(kPi / 2);
        case 15:
        case 20:
        case 52:
            return phase(p.at(0));
        case 16:
        case 48:
            return rx(p.at(0));
        case 17:
        case 49:
            return ry(p.at(0));
        case 18:
        case 50:
            return rz(p.at(0));
        case 19:
        case 51: {
            const double t = p.at(0);
            const double f = p.at(1);
            return m2(std::cos(t / 2), -kI * std::exp(-kI * f) * std::sin(t / 2),
                      -kI * std::exp(kI * f) * std::sin(t / 2), std::cos(t / 2));
        }
        case 21:
        case 53:
            return u3(kPi / 2, p.at(0), p.at(1));
        case 22:
        case 54:
            return u3(p.at(0), p.at(1), p.at(2));
        case 23:
            return std::exp(kI * p.at(0)) * rz(p.at(1)) * ry(p.at(2)) * rz(p.at(3));
        default:
            throw std::logic_error("no one-qubit matrix for type " + std::to_string(type));
    }
}

// The base matrix of a gate over its listed qubits (entry b of `qubits` is bit b) and whether that
// list starts with a control folded into the matrix.
inline Eigen::MatrixXcd base_matrix(const Zelqor3::QGate& g, std::vector<std::size_t>& qubits) {
    const int type = g.gate_type();
    const std::vector<double> p = g.parameters();
    const std::vector<std::size_t> t = g.target_qubits();
    const auto controlled = [](const Eigen::Matrix2cd& u) {
        // bit 0 control, bit 1 target
        Eigen::Matrix4cd m = Eigen::Matrix4cd::Identity();
        m(1, 1) = u(0, 0);
        m(1, 3) = u(0, 1);
        m(3, 1) = u(1, 0);
        m(3, 3) = u(1, 1);
        return Eigen::MatrixXcd(m);
    };
    if (type >= 40 && type <= 54) {
        // the single control is folded in here; the control list is not applied again
        qubits = {g.control_qubits().at(0), t.at(0)};
        return controlled(one_qubit_matrix(type, p));
    }
    qubits = t;
    switch (type) {
        case 26:
            return controlled(pauli_x());
        case 27:
            return controlled(pauli_z());
        case 28:
            return controlled(one_qubit_matrix(23, p));
        case 29:
            return controlled(phase(p.at(0)));
        case 30:
            return Eigen::MatrixXcd(pauli_rotation(pauli_x(), pauli_x(), kPi / 2));
        case 31:
            return Eigen::MatrixXcd(pauli_rotation(pauli_y(), pauli_y(), p.at(0)));
        case 32:
            return Eigen::MatrixXcd(pauli_rotation(pauli_x(), pauli_x(), p.at(0)));
        case 33:
            return Eigen::MatrixXcd(pauli_rotation(pauli_z(), pauli_z(), p.at(0)));
        case 34:
            return Eigen::MatrixXcd(pauli_rotation(pauli_z(), pauli_x(), p.at(0)));
        case 35:
        case 36:
        case 37: {
            Eigen::MatrixXcd m = Eigen::MatrixXcd::Identity(4, 4);
            const cd off = type == 37 ? cd(1) : (type == 35 ? kI : kI / std::sqrt(2.0));
            const cd on = type == 36 ? cd(1 / std::sqrt(2.0)) : cd(0);
            m(1, 1) = on;
            m(2, 2) = on;
            m(1, 2) = off;
            m(2, 1) = off;
            return m;
        }
        case 38:
            return g.m_matrix;
        case 39: {
            Eigen::MatrixXcd m = Eigen::MatrixXcd::Identity(8, 8);
            m.row(3).swap(m.row(7));  // bits 0 and 1 are the controls, bit 2 flips
            return m;
        }
        default:
            return Eigen::MatrixXcd(one_qubit_matrix(type, p));
    }
}

// u <- G u for the gate matrix m on the given bits, applied where every control bit is set.
inline void apply(Eigen::MatrixXcd& u, const Eigen::MatrixXcd& m, const std::vector<int>& bits,
                  const std::vector<int>& controls) {
    const Eigen::Index dim = u.rows();
    Eigen::Index tmask = 0;
    Eigen::Index cmask = 0;
    for (int b : bits) tmask |= Eigen::Index(1) << b;
    for (int c : controls) cmask |= Eigen::Index(1) << c;
    const int k = static_cast<int>(bits.size());
    const Eigen::Index sub = Eigen::Index(1) << k;
    std::vector<Eigen::Index> rows(static_cast<std::size_t>(sub));
    Eigen::MatrixXcd block(sub, u.cols());
    for (Eigen::Index base = 0; base < dim; ++base) {
        if ((base & tmask) || (base & cmask) != cmask) continue;
        for (Eigen::Index s = 0; s < sub; ++s) {
            Eigen::Index row = base;
            for (int b = 0; b < k; ++b) {
                if (s & (Eigen::Index(1) << b)) row |= Eigen::Index(1) << bits[static_cast<std::size_t>(b)];
            }
            rows[static_cast<std::size_t>(s)] = row;
            block.row(s) = u.row(row);
        }
        const Eigen::MatrixXcd out = m * block;
        for (Eigen::Index s = 0; s < sub; ++s) u.row(rows[static_cast<std::size_t>(s)]) = out.row(s);
    }
}

// Applies the gates, in time order, to every column of `states` (2^n rows).
inline void apply_gates(Eigen::MatrixXcd& u, const std::vector<Zelqor3::QGate>& gates) {
    for (const Zelqor3::QGate& g : gates) {
        const int type = g.gate_type();
        if (type == 55 || type == 56) continue;
        std::vector<std::size_t> qubits;
        Eigen::MatrixXcd m = base_matrix(g, qubits);
        if (g.is_dagger()) m = m.adjoint().eval();
        std::vector<int> bits;
        for (std::size_t q : qubits) bits.push_back(static_cast<int>(q));
        std::vector<int> controls;
        if (!(type >= 40 && type <= 54)) {
            for (std::size_t c : g.control_qubits()) controls.push_back(static_cast<int>(c));
        }
        apply(u, m, bits, controls);
    }
}

inline Eigen::MatrixXcd unitary(const std::vector<Zelqor3::QGate>& gates, std::size_t qubit_count) {
    const Eigen::Index dim = Eigen::Index(1) << qubit_count;
    Eigen::MatrixXcd u = Eigen::MatrixXcd::Identity(dim, dim);
    apply_gates(u, gates);
    return u;
}

inline bool equal_up_to_phase(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b, double tol) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
    Eigen::Index r = 0, c = 0;
    b.cwiseAbs().maxCoeff(&r, &c);
    if (std::abs(a(r, c)) < 1e-12) return false;
    const cd ph = b(r, c) / a(r, c);
    return (a * (ph / std::abs(ph)) - b).cwiseAbs().maxCoeff() <= tol;
}

inline bool equal_exactly(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b, double tol) {
    return a.rows() == b.rows() && a.cols() == b.cols() && (a - b).cwiseAbs().maxCoeff() <= tol;
}

}  // namespace reference_unitary
