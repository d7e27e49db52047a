#pragma once

#include <cstdint>
#include <vector>

#include "Transpiler/DAG/DAGQCircuit.h"

namespace Zelqor3 {

// A two-qubit gate (the seed) with the one-qubit gates that lead into it and the gates that follow it on the
// same two qubits.
struct TwoQubitBlock {
    // The seed's qubits in QGate::qubits() order (controls first).
    std::vector<std::uint64_t> qubits;
    // The single-qubit gates leading into the seed (nearest last), the seed, then breadth-first the
    // single-qubit gates after it and the two-qubit gates on the same qubits whose predecessors all
    // belong to the block.
    std::vector<std::uint64_t> vertex_ids;
};

// Cuts a built DAG into disjoint two-qubit blocks, in the list order of their seeds; the DAG is not changed.
// A successor on zero or more than two qubits met while growing a block throws
// std::runtime_error("collect_2q_blocks not support more then 2q gate.") (a built DAG has no such edges); a DAG
// whose edges are stale (DAGQCircuit::edges_stale) throws std::logic_error.
std::vector<TwoQubitBlock> collect_2q_blocks(const DAGQCircuit& dag);

}  // namespace Zelqor3
