#pragma once

// Multiplies out a gate list of one-qubit gates (with any controls) and CNOT/CZ with the reference
// gate matrices, independently of the circuit model's own matrices. qubits[b] is bit b of the row and
// column index.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "GateCatalogue.h"
#include "ReferenceGates.h"

namespace reference {

// The reference matrix of a one-qubit gate, from its type and parameters.
inline Eigen::Matrix2cd one_qubit_matrix(const Zelqor3::QGate& g) {
    const GateDefinition& def = catalogue_entry(g.gate_type());
    if (def.targets != 1 || !def.unitary) {
        throw std::logic_error("no one-qubit reference matrix for gate type " + std::to_string(g.gate_type()));
    }
    return def.matrix(g.parameters());
}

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
        if (g.gate_type() == Zelqor3::CNOT || g.gate_type() == Zelqor3::CZ) {
            controls.push_back(bit_of(qubits, targets.at(0)));
            target = bit_of(qubits, targets.at(1));
            m = g.gate_type() == Zelqor3::CNOT ? pauli_x() : pauli_z();
        } else {
            if (targets.size() != 1) {
                throw std::logic_error("unexpected gate in a decomposition: " + g.m_name);
            }
            target = bit_of(qubits, targets[0]);
            m = one_qubit_matrix(g);
        }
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

}  // namespace reference
