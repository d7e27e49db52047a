#pragma once

#include <cstddef>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"

namespace Zelqor3 {

// Multi-controlled single-qubit gates rewritten into one- and two-qubit gates without extra qubits:
// where the ladders need ancillas they borrow other controls of the same gate in whatever state
// those are in, and restore them. Every result is exact, global phase included: the controlled
// gate's unitary and that of the returned gates agree entry by entry.
//
// The controls and the target always come from the explicit arguments; the gate's own qubit lists
// are not read (except where a decomposition returns the gate itself).

// X on q2 controlled by q0 and q1: the 15 H, T, T-dagger and CNOT gates.
std::vector<QGate> make_toffoli_sequence(std::size_t q0, std::size_t q1, std::size_t q2);

// X on qubits[3] controlled by qubits[0..2], 31 gates.
QCircuit make_c3x_circuit(const std::vector<std::size_t>& qubits);

// X on target controlled by the k controls; for k of 4 or more the first k - 2 ancillas are
// borrowed (20k - 12 gates). k must equal the number of controls, else
// std::runtime_error("Decompose error!!!!!!!!").
QCircuit make_mcx_circuit(int k, const std::vector<std::size_t>& controls, const std::vector<std::size_t>& ancillas,
                          std::size_t target);

// RX, RY, RZ, or a 2x2 unitary of determinant 1 with one real diagonal, on target controlled by the
// n controls. The gate's dagger flag is not read. Below two controls the gate itself comes back.
std::vector<QGate> decompose_multi_controlled_su2(const QGate& gate, int n, const std::vector<std::size_t>& controls,
                                                  std::size_t target);

// Any single-qubit gate on target controlled by the controls, through its Z-Y-Z Euler angles and
// a controlled global phase. A daggered gate gives the adjoint list.
std::vector<QGate> decompose_multi_controlled_zyz(const QGate& gate, const std::vector<std::size_t>& controls,
                                                  std::size_t target);

// P(lambda) on target controlled by the controls (lambda is the gate's first angle).
std::vector<QGate> decompose_multi_controlled_phase(const QGate& gate, const std::vector<std::size_t>& controls,
                                                    std::size_t target);

// X on target controlled by the controls; only the gate's dagger flag is read.
std::vector<QGate> decompose_multi_controlled_x(const QGate& gate, const std::vector<std::size_t>& controls,
                                                std::size_t target);

// The adjoint of a gate list, in place: every dagger flag inverted, the order reversed.
void adjoint_gate_list(std::vector<QGate>& gates);

}  // namespace Zelqor3
