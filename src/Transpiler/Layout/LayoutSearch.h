#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Transpiler/Pass/TopologyGraph.h"

namespace Zelqor3 {

class DAGQCircuit;

// Entry i: the qubits that share a two-qubit gate with qubit i; one entry per qubit 0 .. largest.
using InteractionGraph = std::vector<std::set<int>>;
// Logical qubit -> node; empty when no layout was found.
using LayoutResult = std::unordered_map<int, int>;
// Wall-clock time in 100-nanosecond ticks since 1970-01-01 00:00 UTC.
using SearchClock = std::function<std::int64_t()>;

// The system clock in 100-nanosecond ticks since the epoch.
std::int64_t system_clock_ticks();

// The state of one embedding run. Nodes 2048 and above have no bit: such a node counts as free, and taking it
// throws std::out_of_range("invalid bitset position").
struct EmbeddingState {
    std::vector<int> mapping;
    std::bitset<2048> used_nodes;
    // The nodes a qubit may take, ascending: the topology's nodes that the searched graph has adjacency lists for.
    std::vector<int> candidates;
};

// Places the qubits of a circuit on the nodes of a coupling graph so that every pair of qubits sharing a
// two-qubit gate lands on coupled nodes: a depth-first embedding of the interaction graph, qubits ascending,
// nodes ascending, the first complete placement winning, each run given up after 2 ms. Every qubit, one without
// two-qubit gates too, goes to a member of the topology's `nodes`, whatever graph is searched (the adjacency
// lists of a chip with disabled qubits cover the numbers in between); a circuit with more qubits than nodes has
// no layout. Relaxed levels (nodes up to distance d count as coupled, d = 2, 4, 8, ... up to
// max_relaxation_level) and a refinement of their result are settings; the layout pass uses the exact level
// only.
class LayoutSearch {
public:
    TopologyGraph topology;
    int max_relaxation_level = 1;
    bool refine_enabled = false;

    // Every embedding run gives up once more than this many ticks have passed since it started.
    static constexpr std::int64_t kBudgetTicks = 19999;

    // `clock` is a seam for tests; the search reads the system clock.
    LayoutSearch(TopologyGraph topology, int max_relaxation_level, bool refine_enabled,
                 SearchClock clock = system_clock_ticks);

    // The layout of the DAG's circuit, or the empty map. The DAG changes only in its cached circuit view.
    LayoutResult run(DAGQCircuit& dag);
    // The same for a circuit.
    LayoutResult run_on_circuit(QCircuit circuit);

    // One embedding run of the interaction graph into `graph`, which receives the start time.
    std::optional<LayoutResult> find_subgraph_layout(TopologyGraph& graph, const InteractionGraph& interactions);
    // The recursive step; depth is the number of qubits already placed.
    std::optional<LayoutResult> match_subgraph(TopologyGraph& graph, const InteractionGraph& interactions,
                                               EmbeddingState& state, int depth);
    // Only the adjacency lists are filled: nodes i < j are adjacent when distances[i][j] <= d.
    TopologyGraph relaxed_coupling_graph(int distance) const;

    // Improves a layout found on a relaxed graph: re-embeds with one more interacting pair required to be
    // coupled at a time and keeps each run that succeeds, so the number of interacting pairs on uncoupled nodes
    // only falls. Returns a layout of every qubit, or the one it was given.
    LayoutResult refine(const InteractionGraph& interactions, const LayoutResult& layout);
    // The interacting pairs (smaller qubit first) whose nodes the layout leaves further apart than 1.
    std::vector<std::pair<int, int>> relaxed_edges(const InteractionGraph& interactions,
                                                   const LayoutResult& layout) const;
    // One embedding run of `interactions` on the graph of the directed edges `edges`.
    std::optional<LayoutResult> match_on_edge_set(const std::vector<std::vector<int>>& edges,
                                                  const InteractionGraph& interactions);

    // The interaction graph of a circuit's two-qubit gates (controls counted).
    static InteractionGraph interaction_graph(QCircuit& circuit);

private:
    SearchClock clock_;
};

}  // namespace Zelqor3
