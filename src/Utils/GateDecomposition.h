#pragma once

#include "Core/QuantumCircuit/QCircuit.h"

#include <Eigen/Dense>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zelqor3 {

// Replaces a gate on three or more qubits (controls counted) by gates on at most two qubits, in
// time order. Controlled one-qubit operations (and CNOT, CZ, CU, CP, SWAP, ISWAP, SQISWAP with
// extra controls) use singly controlled roots without ancillas; any other gate goes through the
// Shannon decomposition of its matrix.
std::vector<QGate> decompose_gate(const QGate& gate);

// RX(pi) on q.back() controlled by every other qubit of q.
QCircuit multi_controlled_rx_pi(const std::vector<std::size_t>& q);

// u on q.back() controlled by every other qubit of q.
QCircuit multi_controlled_u(const std::vector<std::size_t>& q, const Eigen::Matrix2cd& u);

QCircuit rx_root_ladder(const std::vector<std::size_t>& q, bool invert);
QCircuit prefix_ladder(const std::vector<std::size_t>& q, bool invert);
QCircuit u_root_ladder(const std::vector<std::size_t>& q, const Eigen::Matrix2cd& u, bool invert);

// U4 gate on target carrying the principal p-th root of u, controlled by control.
QGate controlled_root_gate(std::size_t target, std::size_t control, const Eigen::Matrix2cd& u, std::int32_t p);

// U4(alpha, beta, gamma, delta) on qubit with exactly these angles.
QGate make_gate_u4_params(std::size_t qubit, double alpha, double beta, double gamma, double delta);

}  // namespace Zelqor3
