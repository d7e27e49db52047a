#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/Pass/TopologyGraph.h"
#include "Transpiler/Routing/RoutingUtils.h"

namespace Zelqor3 {

class DAGQCircuit;
class RoutingPass;

// Logical qubit -> node.
using LayoutMap = std::unordered_map<int, int>;
// Raised by another thread to make a running search return at its next step.
using StopFlag = std::atomic<std::uint8_t>;

// Routes one gate list over the coupling graph with the SABRE method and returns the routed circuit: every
// two-qubit gate on coupled nodes, SWAP gates inserted, all gates on nodes (layout_only: returns an empty DAG
// and only follows the layout). `layout` is the initial layout (empty: a random one) and receives the final
// one, completed with the spare logical ids on the nodes no circuit qubit occupies. The gate lists and the
// pending one-qubit positions are consumed, so they are taken by value. Heuristics: "lookahead", "decay",
// anything else the basic score. When `stop` is raised the call returns at its next step with what it
// emitted so far, the layout map as completed at the start.
//
// Throws std::runtime_error before routing for a topology routing cannot rely on (check_routing_topology), a
// gate on a qubit that is not among the circuit qubits, a layout that does not place every circuit qubit on its
// own node, and a two-qubit gate whose qubits sit in parts of the coupling graph that no path joins.
DAGQCircuit sabre_route(const RoutingPass& pass, const std::vector<QGate>& gates, const GateQubitLists& gate_qubits,
                        const std::vector<std::size_t>& circuit_qubits, const std::vector<std::size_t>& spare_ids,
                        QubitGateLists qubit_gate_lists, std::set<std::size_t> pending_single,
                        const TopologyGraph& topology, LayoutMap& layout, const StopFlag& stop,
                        const std::string& heuristic, bool layout_only);

// The same search with the routed gates as a list in emission order.
std::vector<QGate> sabre_route_gates(const std::vector<QGate>& gates, const GateQubitLists& gate_qubits,
                                     const std::vector<std::size_t>& circuit_qubits,
                                     const std::vector<std::size_t>& spare_ids, QubitGateLists qubit_gate_lists,
                                     std::set<std::size_t> pending_single, const TopologyGraph& topology,
                                     LayoutMap& layout, const StopFlag& stop, const std::string& heuristic,
                                     bool layout_only);

// The extended set: the upcoming two-qubit gates of the qubits that hold front gates, taken one per qubit in
// sweeps until a sweep ends with 20 entries or more. Fills extended_adjacency (per node: the nodes of the
// partners in those gates) and returns (half the distance sum, truncated; entry count). Distance sums are taken
// in 64 bits, so no table of 32-bit distances overflows them.
std::pair<std::int64_t, int> sabre_extended_set(const QubitGateLists& qubit_gate_lists, const LayoutVector& layout,
                                                const std::vector<int>& partner,
                                                const std::vector<std::vector<std::int32_t>>& distances,
                                                std::vector<std::vector<int>>& extended_adjacency,
                                                std::size_t list_count);

// The look-ahead score of the SWAP on nodes (a, b): the mean front distance after the SWAP plus 0.1 times
// the mean extended-set distance after it.
double sabre_lookahead_score(int a, int b, std::size_t front_size, int extended_count, std::int64_t front_distance_sum,
                             std::int64_t halved_extended_sum, const std::vector<std::vector<std::int32_t>>& distances,
                             const std::vector<int>& partner, const std::vector<std::vector<int>>& extended_adjacency);

void sabre_reset_decay(std::vector<double>& decay);

// The decay bookkeeping of one SWAP on nodes (a, b), before the SWAP is counted: every sixth SWAP since the
// last reset resets the factors to 1.0 (and the counter to 0), the others add `increment` to both nodes.
void sabre_decay_step(std::vector<double>& decay, std::size_t& decay_counter, int a, int b, double increment);

// Test seam: fixes the seed of the generator behind the random initial layout for later calls on this thread;
// std::nullopt goes back to seeding every call from the random device.
void set_sabre_seed(std::optional<std::uint32_t> seed);

}  // namespace Zelqor3
