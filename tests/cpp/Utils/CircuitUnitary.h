/*
 * Builds a reference unitary for a gate list by applying each gate's 2x2 matrix as row operations
 * on an identity matrix, so a decomposition can be checked against it. circuit_unitary goes
 * through the gates in list order: bit_of turns each qubit into a register bit, textbook_matrix
 * gives the 2x2 matrix for the gate type, and apply mixes the affected row pairs. count_type
 * counts the gates of one type in a list.
 */
#pragma once

// Multiplies out a gate list with textbook gate matrices written here, independently of the
// circuit model's own matrices. qubits[b] is bit b of the row and column index.

#include "UnitaryTestHelpers.h"

#include "Core/QuantumCircuit/MathConstants.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace unitary_test {

// Only single-target types have a case, and each reads as many parameters as its matrix uses, up
// to four for type 23. Any other type throws instead of producing a wrong matrix.
inline Eigen::Matrix2cd textbook_matrix(const Zelqor3::QGate& g) {
    const std::vector<double> p = g.parameters();
    switch (g.gate_type()) {
        case 4:
            return Eigen::Matrix2cd::Identity();
        case 5:
            return pauli_x();
        case 6:
            return pauli_y();
        case 7:
            return pauli_z();
        case 8:
            return rx(Zelqor3::pi / 2);
        case 9:
            return ry(Zelqor3::pi / 2);
        case 10:
            return rz(Zelqor3::pi / 2);
        case 11:
            return hadamard();
        case 12:
            return Eigen::Vector2cd(1, std::exp(I1 * Zelqor3::pi / 4.0)).asDiagonal();
        case 13:
            return Eigen::Vector2cd(1, I1).asDiagonal();
        case 15:
        case 20:
            return Eigen::Vector2cd(1, std::exp(I1 * p[0])).asDiagonal();
        case 16:
            return rx(p[0]);
        case 17:
            return ry(p[0]);
        case 18:
            return rz(p[0]);
        case 22:
            // The half angle p[0]/2 sets the cos and sin sizes, p[1] adds a phase to the lower row
            // and p[2] to the right column.
            return (Eigen::Matrix2cd() << std::cos(p[0] / 2), -std::exp(I1 * p[2]) * std::sin(p[0] / 2),
                    std::exp(I1 * p[1]) * std::sin(p[0] / 2), std::exp(I1 * (p[1] + p[2])) * std::cos(p[0] / 2))
                .finished();
        case 23:
            return std::exp(I1 * p[0]) * rz(p[1]) * ry(p[2]) * rz(p[3]);
        default:
            throw std::logic_error("no textbook matrix for gate type " + std::to_string(g.gate_type()));
    }
}

// The qubit's position in the register is its bit. For the register {2, 5, 9}, qubit 9 is bit 2.
inline int bit_of(const std::vector<std::size_t>& qubits, std::size_t q) {
    const auto it = std::find(qubits.begin(), qubits.end(), q);
    if (it == qubits.end()) {
        throw std::logic_error("gate on qubit " + std::to_string(q) + " outside the register");
    }
    return static_cast<int>(it - qubits.begin());
}

// Applies m on bit `target` of every row pair whose control bits are all set: u <- G * u.
inline void apply(Eigen::MatrixXcd& u, const Eigen::Matrix2cd& m, int target, const std::vector<int>& controls) {
    const Eigen::Index dim = u.rows();
    const Eigen::Index tmask = Eigen::Index(1) << target;
    Eigen::Index cmask = 0;
    for (int c : controls) {
        cmask |= Eigen::Index(1) << c;
    }
    // Every index with the target bit clear and all control bits set starts one pair. For target
    // 1, control 0 and size 8, the pairs are (1, 3) and (5, 7). Both rows are copied first because
    // each new row needs the old values of both.
    for (Eigen::Index i0 = 0; i0 < dim; ++i0) {
        if ((i0 & tmask) || (i0 & cmask) != cmask) {
            continue;
        }
        const Eigen::Index i1 = i0 | tmask;
        const Eigen::RowVectorXcd r0 = u.row(i0);
        const Eigen::RowVectorXcd r1 = u.row(i1);
        u.row(i0) = m(0, 0) * r0 + m(0, 1) * r1;
        u.row(i1) = m(1, 0) * r0 + m(1, 1) * r1;
    }
}

inline Eigen::MatrixXcd circuit_unitary(const std::vector<Zelqor3::QGate>& gates,
                                        const std::vector<std::size_t>& qubits) {
    Eigen::MatrixXcd u = Eigen::MatrixXcd::Identity(Eigen::Index(1) << qubits.size(), Eigen::Index(1) << qubits.size());
    for (const Zelqor3::QGate& g : gates) {
        std::vector<int> controls;
        for (std::size_t c : g.control_qubits()) {
            controls.push_back(bit_of(qubits, c));
        }
        const std::vector<std::size_t> targets = g.target_qubits();
        Eigen::Matrix2cd m;
        int target = 0;
        // These two types use targets[0] as one more control and targets[1] as the target of X or
        // Z.
        if (g.gate_type() == 26 || g.gate_type() == 27) {
            controls.push_back(bit_of(qubits, targets.at(0)));
            target = bit_of(qubits, targets.at(1));
            m = g.gate_type() == 26 ? pauli_x() : pauli_z();
        } else {
            if (targets.size() != 1) {
                throw std::logic_error("unexpected gate in a decomposition: " + g.m_name);
            }
            target = bit_of(qubits, targets[0]);
            m = textbook_matrix(g);
        }
        // Taking the adjoint of the 2x2 matrix is enough, because the dagger of a controlled U is
        // the controlled U adjoint.
        if (g.is_dagger()) {
            m = m.adjoint().eval();
        }
        apply(u, m, target, controls);
    }
    return u;
}

inline int count_type(const std::vector<Zelqor3::QGate>& gates, int type) {
    return static_cast<int>(
        std::count_if(gates.begin(), gates.end(), [&](const Zelqor3::QGate& g) { return g.gate_type() == type; }));
}

}  // namespace unitary_test
