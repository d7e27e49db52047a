#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Zelqor3 {

// One gate of a DAGQCircuit. The DAG owns its vertices; edges are plain pointers to vertices of the same
// DAG and are stored on both ends (B in A's successors and A in B's predecessors).
struct DAGVertex {
    std::uint64_t id = 0;
    QGate gate;
    std::vector<DAGVertex*> predecessors;
    std::vector<DAGVertex*> successors;

    // One overload per value category, so a vertex costs exactly one copy or one move of its gate.
    DAGVertex(std::uint64_t vertex_id, const QGate& vertex_gate) : id(vertex_id), gate(vertex_gate) {}
    DAGVertex(std::uint64_t vertex_id, QGate&& vertex_gate) : id(vertex_id), gate(std::move(vertex_gate)) {}
};

}  // namespace Zelqor3
