#pragma once

// An independent dense simulator for checking the transpiler: its own gate tables, written from the gate
// formulas, never the circuit model's matrices.
//
// Conventions:
// - Qubit b is bit b of the row and column index of every unitary returned here.
// - A gate's local matrix gives its j-th target qubit local bit j (so CNOT's first target, the control, is
//   local bit 0; an ORACLE's stored matrix is read the same way). Control qubits (the gate's control list
//   and the controls of enclosing circuits) select the subspace where all of them are 1.
// - A dagger flag takes the adjoint; a daggered circuit applies its items reversed, each adjointed.
// - BARRIER, Measure, ECHO and IDLE are skipped: they do not change the unitary.
// - Unsupported (throw std::invalid_argument): GATE_NOP, GATE_UNDEFINED, the projectors P0, P1, P00, P11,
//   code 14, the internal codes 40 to 54, and any gate on a qubit >= qubit_count or with too few angles.
// - qubit_count up to about 10 (the result is 2^n x 2^n).

#include <cstddef>
#include <vector>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace transpiler_test {

// The unitary of a circuit: nested circuits, dagger segments and control scopes honoured.
Eigen::MatrixXcd dense_unitary(const Zelqor3::QCircuit& circuit, std::size_t qubit_count);
// The unitary of a gate list in time order (the first gate acts first).
Eigen::MatrixXcd dense_unitary(const std::vector<Zelqor3::QGate>& gates, std::size_t qubit_count);

// The gate's own matrix (without controls, without dagger) in local order: local bit j is target j.
// Throws std::invalid_argument for the unsupported types listed above and for the skipped ones.
Eigen::MatrixXcd local_gate_matrix(const Zelqor3::QGate& gate);

// True when a = e^(i phi) b for some phi, every entry within tol (phi is the phase that best aligns b with a).
bool equal_up_to_phase(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b, double tol = 1e-8);
// True when a = b entry-wise within tol.
bool equal_exactly(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b, double tol = 1e-8);

}  // namespace transpiler_test
