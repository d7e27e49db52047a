#pragma once

#include <cstddef>
#include <type_traits>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Zelqor3 {

// One-call constructors of the gates that the decomposition and the transpiler emit. Qubits go
// into the target list and angles into the angle list in argument order; the control list stays
// empty. CNOT and CZ keep both of their qubits as targets (the controlling qubit first for CNOT).

QGate make_gate_x(std::size_t qubit);
QGate make_gate_x1(std::size_t qubit);
QGate make_gate_h(std::size_t qubit);
QGate make_gate_t(std::size_t qubit);
QGate make_gate_s(std::size_t qubit);

QGate make_gate_p(std::size_t qubit, double theta);
QGate make_gate_rx(std::size_t qubit, double theta);
QGate make_gate_ry(std::size_t qubit, double theta);
QGate make_gate_rz(std::size_t qubit, double theta);
QGate make_gate_u1(std::size_t qubit, double theta);
QGate make_gate_rphi(std::size_t qubit, double theta, double phi);
QGate make_gate_u3(std::size_t qubit, double theta, double phi, double lambda);

// A U3 gate whose unitary equals `matrix` up to a global phase (the phase is dropped).
QGate make_gate_u3_from_matrix(std::size_t qubit, const Eigen::Matrix2cd& matrix);
// A U4 gate whose unitary equals `matrix` exactly, global phase included.
QGate make_gate_u4_from_matrix(std::size_t qubit, const Eigen::Matrix2cd& matrix);

namespace detail {

template <typename Derived>
constexpr bool has_dynamic_shape =
    Derived::RowsAtCompileTime == Eigen::Dynamic || Derived::ColsAtCompileTime == Eigen::Dynamic;

// A dynamic matrix would otherwise be converted to the fixed 2x2 unchecked and read past its end
// when it is smaller; it must be exactly 2x2, else std::invalid_argument.
void require_2x2(Eigen::Index rows, Eigen::Index cols, const char* factory);

}  // namespace detail

template <typename Derived, std::enable_if_t<detail::has_dynamic_shape<Derived>, int> = 0>
QGate make_gate_u3_from_matrix(std::size_t qubit, const Eigen::MatrixBase<Derived>& matrix) {
    detail::require_2x2(matrix.rows(), matrix.cols(), "make_gate_u3_from_matrix");
    return make_gate_u3_from_matrix(qubit, Eigen::Matrix2cd(matrix));
}

template <typename Derived, std::enable_if_t<detail::has_dynamic_shape<Derived>, int> = 0>
QGate make_gate_u4_from_matrix(std::size_t qubit, const Eigen::MatrixBase<Derived>& matrix) {
    detail::require_2x2(matrix.rows(), matrix.cols(), "make_gate_u4_from_matrix");
    return make_gate_u4_from_matrix(qubit, Eigen::Matrix2cd(matrix));
}

QGate make_gate_cnot(std::size_t control, std::size_t target);
QGate make_gate_cz(std::size_t first, std::size_t second);

}  // namespace Zelqor3
