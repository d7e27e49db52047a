#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/GateType.h"

namespace Zelqor3 {

// The leading part shared by gates and measurements. Shared by memory layout with the framework's
// core module: members, their order and types (the reserved ones included) must not change.
class QOperationBase {
public:
    std::string m_name = "unknown";
    std::int32_t m_reserved_int = 0;
    std::vector<std::size_t> m_target_qubits;
    std::vector<std::size_t> m_control_qubits;
    std::vector<std::size_t> m_reserved_indices;

    QOperationBase() = default;
    QOperationBase(const QOperationBase&) = default;
    QOperationBase(QOperationBase&&) noexcept = default;
    QOperationBase& operator=(const QOperationBase&) = default;
    QOperationBase& operator=(QOperationBase&&) noexcept = default;
    ~QOperationBase() = default;
};

// One quantum gate, a value. Shared by memory layout with the framework's core module, like its
// base. Gate types are the integer codes of GateType.h; the transpiler may rewrite m_gate_type in
// place to its internal controlled types, which leaves m_name as it was.
class QGate : public QOperationBase {
public:
    bool m_dagger = false;
    std::int32_t m_gate_type = GATE_UNDEFINED;
    std::vector<double> m_parameters;
    // The explicit unitary of an ORACLE gate; 0 by 0 for every other gate.
    Eigen::MatrixXcd m_matrix;

    // A gate type without a name throws std::out_of_range("invalid map<K, T> key").
    QGate(int gate_type, std::vector<std::size_t> targets, const std::vector<double>& parameters);
    // Only QGateImplementation::implement builds gates with controls this way.
    QGate(int gate_type, std::vector<std::size_t> targets, std::vector<std::size_t> controls,
          const std::vector<double>& parameters);
    // ORACLE: the matrix must be 2^n by 2^n for the n qubits, else an error line and
    // std::runtime_error("Oracle gate arg error.").
    QGate(const Eigen::MatrixXcd& matrix, std::vector<std::size_t> qubits);

    QGate(const QGate& other);
    QGate(QGate&& other) noexcept;
    QGate& operator=(const QGate& other);
    // Takes over the source's name, lists and parameters and exchanges the two matrices.
    QGate& operator=(QGate&& other) noexcept;
    ~QGate() = default;

    // A copy whose control list is replaced by `controls`; types BARRIER and above refuse controls.
    QGate control(const std::vector<std::size_t>& controls) const;
    // A copy whose only control is `qubit`; a qubit that is one of the targets is refused.
    QGate control(std::size_t qubit) const;
    // In place: the control list replaced; types BARRIER and above refuse controls.
    QGate& set_control(const std::vector<std::size_t>& controls);
    // In place: appends each qubit that is not yet a control, in the order given.
    QGate& add_controls(const std::vector<std::size_t>& qubits);

    QGate dagger() const;
    QGate& toggle_dagger();
    QGate& set_dagger(bool dagger);
    bool is_dagger() const;

    int gate_type() const;
    std::vector<std::size_t> target_qubits() const;
    std::vector<std::size_t> control_qubits() const;
    // The control qubits first, then the targets.
    std::vector<std::size_t> qubits() const;
    std::size_t qubits_num() const;
    std::vector<double> parameters() const;

    // The gate's unitary. Expanded: over its controls and targets sorted by qubit number (the
    // lowest-numbered qubit is the least significant index bit), controls folded in and the dagger
    // applied. Not expanded: the bare matrix of the gate type for the gate's angles.
    Eigen::MatrixXcd matrix(bool expanded) const;
    // The gate type's matrix in the order of the gate's targets, without controls or dagger.
    Eigen::MatrixXcd matrix_expanded() const;
    // The gate type's matrix for the gate's angles (an ORACLE's stored matrix).
    Eigen::MatrixXcd matrix_not_expanded() const;

    // The gate's UlmoraIR lines; raises max_qubit to the gate's highest qubit.
    std::string to_text(std::size_t& max_qubit, std::uint32_t precision) const;
};

// The gate factory every other factory goes through. Refuses a target that is also a control;
// every failure is written as one error line and thrown as std::runtime_error.
class QGateImplementation {
public:
    static QGate implement(const int& gate_type, std::vector<std::size_t> targets, std::vector<std::size_t> controls,
                           const std::vector<double>& parameters);
};

// The process's one factory instance; `QGateImplementation::implement(...)` works as well.
inline const QGateImplementation gate_implementation{};

// An ORACLE gate on `qubits` holding `matrix` (the ORACLE constructor's checks apply).
QGate make_gate_oracle(const std::vector<std::size_t>& qubits, const Eigen::MatrixXcd& matrix);

}  // namespace Zelqor3
