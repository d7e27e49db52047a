#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/Pass/TopologyGraph.h"

namespace Zelqor3 {

// Throughout routing a logical qubit is a qubit number of the circuit and a node (physical qubit) a node
// number of the TopologyGraph. Positions index one gate list: the DAG's gates in order, or reversed.

// Logical qubit -> node; -1 for a qubit without a node.
using LayoutVector = std::vector<int>;
// Per position: the two qubits of a two-qubit gate (controls first), the target of a one-qubit gate,
// nothing for a BARRIER.
using GateQubitLists = std::vector<std::vector<std::size_t>>;
// Per two-qubit gate, in gate order: first qubit, second qubit, position.
using TwoQubitEntries = std::vector<std::array<std::size_t, 3>>;
// Per two-qubit position: the positions of the one-qubit gates to emit right before it.
using SingleQubitAttachments = std::vector<std::vector<std::size_t>>;

// The two-qubit gates of one qubit as (position, partner qubit) pairs in gate order. The search consumes
// them from the front; a cursor stands in for removal, so a copy costs one allocation and popping none.
class QubitGateList {
public:
    using Entry = std::pair<int, int>;

    bool empty() const { return head_ == entries_.size(); }
    std::size_t size() const { return entries_.size() - head_; }
    const Entry& front() const { return entries_[head_]; }
    void pop_front() { ++head_; }
    void push_back(const Entry& entry) { entries_.push_back(entry); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin() + static_cast<std::ptrdiff_t>(head_); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    std::size_t head_ = 0;
};

// Indexed by logical qubit.
using QubitGateLists = std::vector<QubitGateList>;

// The nodes of a shortest path from source to target, source first; empty when no path joins them. Nodes
// i and j are joined where distances[i][j] is 1. Among equally short paths each node's predecessor is the
// lowest-numbered node one step closer to the source, so the path is unique. Throws std::out_of_range for
// a node outside the table.
std::vector<int> shortest_qubit_path(const std::vector<std::vector<std::int32_t>>& distances, int source, int target);

// The same path from adjacency lists that agree with the table on which nodes are coupled: a breadth-first
// search, so the release valve of a large chip does not scan the whole table per path.
std::vector<int> shortest_coupling_path(const std::vector<std::vector<int>>& adjacency, int source, int target);

// SWAP on (a, b), in that order.
QGate make_gate_swap(std::size_t a, std::size_t b);

// A copy of the gate with every target and control q replaced by layout[q]; qubits beyond the layout stay.
QGate remap_gate_qubits(const QGate& gate, const LayoutVector& layout);
// The same translation on the gate itself.
void remap_qubits_in_place(QGate& gate, const LayoutVector& layout);

// Per logical qubit up to the largest qubit of any entry, its two-qubit gates in entry order.
QubitGateLists build_qubit_gate_lists(const TwoQubitEntries& entries);

// Attaches every one-qubit gate to the next two-qubit gate on its qubit. One-qubit gates after the last
// two-qubit gate on their qubit are attached to nothing.
SingleQubitAttachments attach_single_qubit_gates(const GateQubitLists& gate_qubits);

// Checks what routing relies on and throws std::runtime_error naming the fault: a non-empty node set of
// non-negative nodes; adjacency lists and distance rows for every node up to the largest; adjacency entries
// that are nodes; distances between nodes that are not negative, 0 from a node to itself, and agree with the
// adjacency lists on which nodes are coupled; a node_list holding exactly the nodes. Any distance from 2 up
// to the largest int is accepted between uncoupled nodes.
void check_routing_topology(const TopologyGraph& topology);

// The first of those checks: a topology with nodes whose adjacency, distances or node_list is empty (as the
// edge-list constructor leaves them) throws std::runtime_error naming the empty members and make_topology.
void check_topology_filled(const TopologyGraph& topology);

}  // namespace Zelqor3
