#pragma once

#include "Core/QuantumCircuit/QCircuit.h"

#include <Eigen/Dense>
#include <complex>
#include <cstddef>
#include <string>
#include <vector>

namespace Zelqor3 {

// Uniformly controlled (multiplexed) gates: one single-qubit operation per basis state of the
// controls. Lists are indexed by the control state, whose bit t is the state of controls[t].

// RY(angles[x]) on the target for control state x, from RY and CNOT gates (2^c CNOTs).
QCircuit multiplexed_ry(std::vector<std::size_t> controls, std::size_t target, std::vector<double> angles);

// RZ(angles[x]) on the target for control state x, from RZ and CNOT gates (2^c CNOTs).
QCircuit multiplexed_rz(std::vector<std::size_t> controls, std::size_t target, std::vector<double> angles);

// matrices[x] on the target for control state x, up to a global phase, from U4 and CNOT gates.
// With up_to_diagonal the trailing diagonal gate is left out.
QCircuit uc_decomposition(std::vector<std::size_t> controls, std::size_t target,
                          const std::vector<Eigen::MatrixXcd>& matrices, bool up_to_diagonal);

// diag(z_0, ..., z_(N-1)) on qubits (qubits[0] the least significant bit), up to a global phase.
QCircuit diagonal_decomposition(std::vector<std::size_t> qubits, std::vector<std::complex<double>> diag);

// The rotation angles of a multiplexed rotation's Gray-code sequence for the per-state angles.
std::vector<double> uc_angle_transform(std::vector<double> angles);

// The 2^k Gray codes i ^ (i >> 1).
std::vector<int> gray_code_table(int k);

// Splits a list of 2^K single-qubit unitaries into the gates of a CNOT ladder and a diagonal of
// 2^(K+1) entries that the ladder leaves behind.
void uc_single_qubit_gates(const std::vector<Eigen::MatrixXcd>& matrices, std::vector<Eigen::MatrixXcd>& gates,
                           Eigen::VectorXcd& diag);

Eigen::Matrix2cd hadamard_matrix();

// diag(e^(i*theta/2), e^(-i*theta/2)).
Eigen::Matrix2cd phase_rotation_matrix(double theta);

// Base-2 digits of value, most significant first ("0" for 0).
std::string int_to_bit_string(int value);

}  // namespace Zelqor3
