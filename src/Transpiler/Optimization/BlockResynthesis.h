#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Transpiler/DAG/DAGQCircuit.h"
#include "Transpiler/DAG/TwoQubitBlocks.h"

namespace Zelqor3 {

// Replaces block `index` by a shorter equivalent: its gates multiplied into one 4x4 unitary become at most
// two U4 gates when that unitary is a product of one-qubit unitaries, else one ORACLE gate on the block's
// two qubits (ascending). Writes only results[index] and changed[index] (so blocks can be handled on several
// threads at once); a block with a mark (BARRIER and above) or fewer than two two-qubit gates is left alone.
// A gate on a qubit outside the block throws std::runtime_error("unitary_synthesis error").
void unitary_synthesis(const DAGQCircuit& dag, const TwoQubitBlock& block, std::size_t index,
                       std::vector<QCircuit>& results, std::vector<std::uint8_t>& changed);

// x (x) y: entry [2i + k][2j + l] = x[i][j] * y[k][l] (x on the high-order bit).
Eigen::Matrix4cd kronecker_2x2(const Eigen::Matrix2cd& x, const Eigen::Matrix2cd& y);

// Whether u is (numerically) a Kronecker product of two 2x2 matrices: its operator Schmidt rank is one
// (exactly one singular value of the realigned matrix above 1e-6).
bool is_product_gate(const Eigen::Matrix4cd& u);

// For a unitary u that is a product or nearly one, (a, b) with a (x) b close to u: u itself (up to rounding) for a
// product, else within a small multiple of u's distance from the nearest product (plus rounding). a acts on the
// high-order bit, b has determinant one and the global phase sits in a.
std::pair<Eigen::Matrix2cd, Eigen::Matrix2cd> split_product_gate(const Eigen::Matrix4cd& u);

}  // namespace Zelqor3
