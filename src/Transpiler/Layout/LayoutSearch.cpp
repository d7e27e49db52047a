/*
 * Places logical qubits on chip nodes so that every pair joined by a two-qubit gate sits on
 * coupled nodes, using a backtracking subgraph match cut off by a tick budget. When the chip's own
 * couplings admit no placement, run_on_circuit retries on relaxed graphs where nodes up to a
 * doubling distance apart count as coupled. refine can then move pairs back onto real couplings.
 * Each match records its start time on the graph it searches, so find_subgraph_layout takes that
 * graph by reference. An empty LayoutResult means no layout.
 */
#include "Transpiler/Layout/LayoutSearch.h"

#include "Transpiler/DAG/DAGQCircuit.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

namespace Zelqor3 {

std::int64_t system_clock_ticks() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    // Counts ticks of 100 ns since the system clock's epoch, the unit kBudgetTicks is compared in.
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

LayoutSearch::LayoutSearch(TopologyGraph topology_, int max_relaxation_level_, bool refine_enabled_, SearchClock clock)
    : topology(std::move(topology_)),
      max_relaxation_level(max_relaxation_level_),
      refine_enabled(refine_enabled_),
      clock_(clock ? std::move(clock) : SearchClock(system_clock_ticks)) {}

InteractionGraph LayoutSearch::interaction_graph(QCircuit& circuit) {
    const auto qubits = circuit.qubits();
    if (qubits.empty()) return {};
    // There is one neighbour set per qubit index up to the highest used, so unused indices keep
    // empty sets. Repeated gates on a pair add nothing, since neighbours are sets.
    InteractionGraph graph(*std::max_element(qubits.begin(), qubits.end()) + 1);
    for (const auto& gate : circuit.expanded_gates(true)) {
        const auto pair = gate.qubits();
        const auto q0 = static_cast<int>(pair[0]);
        const auto q1 = static_cast<int>(pair[1]);
        if (pair[0] >= graph.size() || pair[1] >= graph.size()) {
            throw std::runtime_error("LayoutSearch: gate qubit " + std::to_string(std::max(pair[0], pair[1])) +
                                     " lies beyond the circuit's qubits");
        }
        graph[q0].insert(q1);
        graph[q1].insert(q0);
    }
    return graph;
}

// The search works on a copy of the DAG's circuit.
LayoutResult LayoutSearch::run(DAGQCircuit& dag) { return run_on_circuit(dag.get_circuit()); }

LayoutResult LayoutSearch::run_on_circuit(QCircuit circuit) {
    const InteractionGraph interactions = interaction_graph(circuit);
    const bool any_pair =
        std::any_of(interactions.begin(), interactions.end(), [](const auto& entry) { return !entry.empty(); });
    // A circuit without two-qubit interactions gets no layout, as does a level below 1.
    if (!any_pair) return {};
    if (max_relaxation_level < 1) return {};

    if (auto exact = find_subgraph_layout(topology, interactions)) return std::move(*exact);

    std::optional<LayoutResult> found;
    // d takes 2, 4, 8, ... while it is at most max_relaxation_level. For a level of 5 the graphs
    // for 2 and 4 are tried; for 1, none.
    for (int d = 2; d <= max_relaxation_level; d *= 2) {
        TopologyGraph relaxed = relaxed_coupling_graph(d);
        found = find_subgraph_layout(relaxed, interactions);
        if (found) break;
        if (d > max_relaxation_level / 2) break;  // the next doubling would pass the limit (or overflow)
    }
    if (!found) return {};
    // Only relaxed placements are refined; an exact one, returned above, already couples every
    // pair.
    if (!found->empty() && refine_enabled) return refine(interactions, *found);
    return std::move(*found);
}

std::optional<LayoutResult> LayoutSearch::find_subgraph_layout(TopologyGraph& graph,
                                                               const InteractionGraph& interactions) {
    EmbeddingState state;
    // -1 marks an unplaced logical qubit.
    state.mapping.assign(interactions.size(), -1);
    // Only the chip's nodes: a number without a node (a disabled qubit) has an adjacency list too, an empty one,
    // that would take a qubit without two-qubit gates.
    for (int node : topology.nodes) {
        if (node >= 0 && static_cast<std::size_t>(node) < graph.adjacency.size()) state.candidates.push_back(node);
    }
    // Starts the budget that match_subgraph checks on every call.
    graph.search_start = clock_();
    // Fewer nodes than qubits: no placement exists, and the search need not try every partial one to see it.
    if (interactions.size() > state.candidates.size()) return std::nullopt;
    return match_subgraph(graph, interactions, state, 0);
}

std::optional<LayoutResult> LayoutSearch::match_subgraph(TopologyGraph& graph, const InteractionGraph& interactions,
                                                         EmbeddingState& state, int depth) {
    // Running out of budget reads as no placement, and the whole search unwinds through nullopt.
    if (clock_() - graph.search_start > kBudgetTicks) return std::nullopt;
    if (static_cast<std::size_t>(depth) == interactions.size()) {
        LayoutResult layout;
        for (std::size_t i = 0; i < state.mapping.size(); ++i) layout[static_cast<int>(i)] = state.mapping[i];
        return layout;
    }
    // Qubits are placed in index order: at each depth, the first unplaced one.
    const auto unplaced = std::find(state.mapping.begin(), state.mapping.end(), -1);
    const auto logical = static_cast<std::size_t>(unplaced - state.mapping.begin());
    const auto& neighbours = interactions[logical];
    for (int node : state.candidates) {
        const auto n = static_cast<std::size_t>(node);
        if (n < state.used_nodes.size() && state.used_nodes.test(n)) continue;
        const auto& coupled = graph.adjacency[n];
        // A node with fewer couplings than the qubit has partners cannot hold it.
        if (coupled.size() < neighbours.size()) continue;
        // Every partner already placed must be coupled to this node; partners not yet placed are
        // checked when they are placed.
        const bool fits = std::all_of(neighbours.begin(), neighbours.end(), [&](int c) {
            const int placed = state.mapping[c];
            return placed == -1 || std::find(coupled.begin(), coupled.end(), placed) != coupled.end();
        });
        if (!fits) continue;
        // The set has 2048 bits; a node beyond them cannot be marked taken.
        if (n >= state.used_nodes.size()) throw std::out_of_range("invalid bitset position");
        state.mapping[logical] = static_cast<int>(n);
        state.used_nodes.set(n);
        if (auto layout = match_subgraph(graph, interactions, state, depth + 1)) return layout;
        // Backtracks, freeing the node for the next candidate.
        state.mapping[logical] = -1;
        state.used_nodes.reset(n);
    }
    return std::nullopt;
}

TopologyGraph LayoutSearch::relaxed_coupling_graph(int distance) const {
    TopologyGraph relaxed;
    if (topology.nodes.empty()) return relaxed;
    // Sized to the last entry of nodes plus one, or to the distance table if that is longer, so
    // every node number indexes a list.
    relaxed.adjacency.resize(static_cast<std::size_t>(*topology.nodes.rbegin()) + 1);
    const auto& table = topology.distances;
    if (table.size() > relaxed.adjacency.size()) relaxed.adjacency.resize(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].size() < table.size()) {
            throw std::runtime_error("LayoutSearch: row " + std::to_string(i) + " of the distance table has " +
                                     std::to_string(table[i].size()) + " entries for " + std::to_string(table.size()) +
                                     " rows");
        }
        relaxed.adjacency[i].reserve(table.size());
        for (std::size_t j = i + 1; j < table.size(); ++j) {
            // Each pair i < j within the distance is linked both ways. With distance 2, nodes two
            // hops apart are coupled as well as direct neighbours.
            if (table[i][j] <= distance) {
                relaxed.adjacency[i].push_back(static_cast<int>(j));
                relaxed.adjacency[j].push_back(static_cast<int>(i));
            }
        }
    }
    return relaxed;
}

std::vector<std::pair<int, int>> LayoutSearch::relaxed_edges(const InteractionGraph& interactions,
                                                             const LayoutResult& layout) const {
    // Lists each interacting pair once, as (lower, higher) qubit, when its nodes are more than one
    // apart or lie outside the distance table. layout.at throws std::out_of_range for a qubit
    // missing from the layout.
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t i = 0; i < interactions.size(); ++i) {
        for (int j : interactions[i]) {
            if (j <= static_cast<int>(i)) continue;
            const int a = layout.at(static_cast<int>(i));
            const int b = layout.at(j);
            const bool in_table = static_cast<std::size_t>(a) < topology.distances.size() &&
                                  static_cast<std::size_t>(b) < topology.distances[a].size();
            if (!in_table || topology.distances[a][b] > 1) pairs.emplace_back(static_cast<int>(i), j);
        }
    }
    return pairs;
}

std::optional<LayoutResult> LayoutSearch::match_on_edge_set(const std::vector<std::vector<int>>& edges,
                                                            const InteractionGraph& interactions) {
    TopologyGraph graph(edges);
    graph.adjacency.resize(topology.adjacency.size());
    // Each edge adds its second node to its first node's list. refine passes both directions, so
    // the lists come out symmetric.
    for (const auto& edge : edges) {
        if (static_cast<std::size_t>(edge[0]) >= graph.adjacency.size()) graph.adjacency.resize(edge[0] + 1);
        graph.adjacency[edge[0]].push_back(edge[1]);
    }
    return find_subgraph_layout(graph, interactions);
}

LayoutResult LayoutSearch::refine(const InteractionGraph& interactions, const LayoutResult& layout) {
    std::vector<std::vector<int>> directed;
    // Collects every coupling of the chip, once per direction.
    for (std::size_t node = 0; node < topology.adjacency.size(); ++node) {
        for (int neighbour : topology.adjacency[node]) directed.push_back({static_cast<int>(node), neighbour});
    }
    LayoutResult best = layout;
    auto loose = relaxed_edges(interactions, best);
    // Each round tries every loose pair once; a success removes at least that pair, so the rounds end.
    bool improved = true;
    while (improved && !loose.empty()) {
        improved = false;
        for (const auto& pair : loose) {
            // The pairs this layout couples, plus the one to try.
            InteractionGraph required(interactions.size());
            for (std::size_t i = 0; i < interactions.size(); ++i) {
                for (int j : interactions[i]) {
                    // Looks the pair up in (lower, higher) order, the form relaxed_edges builds.
                    const bool is_loose = std::find(loose.begin(), loose.end(),
                                                    std::make_pair(std::min(static_cast<int>(i), j),
                                                                   std::max(static_cast<int>(i), j))) != loose.end();
                    if (!is_loose) required[i].insert(j);
                }
            }
            required[pair.first].insert(pair.second);
            required[pair.second].insert(pair.first);
            auto candidate = match_on_edge_set(directed, required);
            if (!candidate) continue;
            auto remaining = relaxed_edges(interactions, *candidate);
            // A candidate is kept only when it leaves fewer loose pairs; the round then restarts
            // with the new list.
            if (remaining.size() < loose.size()) {
                best = std::move(*candidate);
                loose = std::move(remaining);
                improved = true;
                break;
            }
        }
    }
    return best;
}

}  // namespace Zelqor3
