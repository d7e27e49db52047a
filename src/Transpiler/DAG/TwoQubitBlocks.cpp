/*
 * Partitions the gates of a built DAG into disjoint two-qubit blocks. Each unclaimed two-qubit
 * gate, taken in vertex list order, seeds a block. The block first gathers one-qubit predecessors
 * by walking backward breadth-first, then walks forward from the seed. One visited array, indexed
 * by vertex id, is shared across all seeds, so a gate lands in at most one block and mark-type
 * gates are claimed without joining any.
 */
#include "Transpiler/DAG/TwoQubitBlocks.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <stdexcept>

#include "Core/QuantumCircuit/GateType.h"

namespace Zelqor3 {

namespace {

// Types above the internal controlled ones (marks) never join a block; they are only marked visited.
bool is_mark_type(int type) { return type > 54; }

bool contains(const std::vector<std::uint64_t>& list, std::uint64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::vector<TwoQubitBlock> collect_2q_blocks(const DAGQCircuit& dag) {
    // Fails before any walk, since both walks follow the predecessor and successor lists.
    dag.require_current_edges("collect_2q_blocks");
    // Indexed by vertex id, so every id must be below vertex_index.size().
    std::vector<char> visited(dag.vertex_index.size(), 0);
    std::vector<TwoQubitBlock> blocks;
    blocks.reserve(dag.vertex_index.size());
    std::deque<std::uint32_t> queue;

    for (const DAGVertex& seed : dag.vertices) {
        if (is_mark_type(seed.gate.m_gate_type)) {
            visited[seed.id] = 1;
            continue;
        }
        // One-qubit gates never seed; one that no seed's walk reaches appears in no block.
        if (visited[seed.id] || seed.gate.qubits_num() != 2) continue;

        const std::vector<std::size_t> seed_qubits = seed.gate.qubits();
        const std::vector<std::uint64_t> q(seed_qubits.begin(), seed_qubits.end());
        std::vector<std::uint64_t> ids;
        ids.reserve(32);

        // Backward: the one-qubit gates that lead into the seed.
        queue.assign(1, static_cast<std::uint32_t>(seed.id));
        while (!queue.empty()) {
            const std::uint32_t u = queue.front();
            queue.pop_front();
            // The seed is recorded on the first pop; a gate queued twice is recorded once.
            if (!visited[u]) {
                ids.push_back(u);
                visited[u] = 1;
            }
            // Only unclaimed one-qubit predecessors are followed, so the walk stops at any wider
            // or already claimed gate.
            for (const DAGVertex* p : dag.vertex_index[u]->predecessors) {
                if (is_mark_type(p->gate.m_gate_type)) {
                    visited[p->id] = 1;
                } else if (!visited[p->id] && p->gate.qubits_num() == 1) {
                    queue.push_back(static_cast<std::uint32_t>(p->id));
                }
            }
        }
        // Backward order is nearest first; reversing puts the farthest lead-in gate first and the
        // seed last.
        std::reverse(ids.begin(), ids.end());

        // Forward: the gates after the seed on its two qubits.
        queue.assign(1, static_cast<std::uint32_t>(seed.id));
        while (!queue.empty()) {
            const std::uint32_t w = queue.front();
            queue.pop_front();
            if (!visited[w]) {
                ids.push_back(w);
                visited[w] = 1;
            }
            const DAGVertex& from = *dag.vertex_index[w];
            for (const DAGVertex* s : from.successors) {
                const QGate& gate = s->gate;
                const std::size_t width = gate.qubits_num();
                if (is_mark_type(gate.m_gate_type)) {
                    visited[s->id] = 1;
                } else if (width == 1) {
                    queue.push_back(static_cast<std::uint32_t>(s->id));
                } else if (width == 2) {
                    // A two-qubit successor is taken only when the current gate lists exactly one
                    // successor.
                    if (from.successors.size() != 1) continue;
                    const std::vector<std::size_t> s_qubits = gate.qubits();
                    // It must act only on the seed's qubits and be fed solely by gates already in
                    // the block, so no outside gate runs in between.
                    const bool on_block_qubits =
                        std::all_of(s_qubits.begin(), s_qubits.end(), [&](std::size_t x) { return contains(q, x); });
                    const bool inputs_in_block = std::all_of(s->predecessors.begin(), s->predecessors.end(),
                                                             [&](const DAGVertex* p) { return contains(ids, p->id); });
                    if (on_block_qubits && inputs_in_block) queue.push_back(static_cast<std::uint32_t>(s->id));
                } else {
                    // Reached for a successor on zero or more than two qubits.
                    throw std::runtime_error("collect_2q_blocks not support more then 2q gate.");
                }
            }
        }
        // A seed with nothing around it still forms a block of one id.
        blocks.push_back({q, ids});
    }
    return blocks;
}

}  // namespace Zelqor3
