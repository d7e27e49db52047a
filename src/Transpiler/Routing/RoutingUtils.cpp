/*
 * Provides path search, gate renaming, per-qubit gate indexes and topology checks for routing.
 * Both path functions share level_search and differ only in how they list neighbours:
 * distance-table entries equal to 1, or adjacency lists. build_qubit_gate_lists and
 * attach_single_qubit_gates index gates by their position in the gate list. check_topology_filled
 * and check_routing_topology throw std::runtime_error naming the faulty member before routing
 * reads the topology.
 */
#include "Transpiler/Routing/RoutingUtils.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "Core/QuantumCircuit/GateType.h"

namespace Zelqor3 {

namespace {

// Breadth-first search level by level, each level in ascending node order: a node's predecessor is then the
// first node of the previous level that reaches it, the lowest-numbered one, exactly as a search that always
// expands the (distance, node) pair that is smallest would choose.
template <typename Neighbours>
std::vector<int> level_search(std::size_t node_count, int source, int target, Neighbours&& for_each_neighbour) {
    // Both ends are checked before any vector is indexed. The message names the negative end if
    // there is one, else the larger one: source 2 and target 9 among 5 nodes report 9.
    if (source < 0 || target < 0 || static_cast<std::size_t>(source) >= node_count ||
        static_cast<std::size_t>(target) >= node_count) {
        throw std::out_of_range(
            "shortest_qubit_path: node " +
            std::to_string(std::min(source, target) < 0 ? std::min(source, target) : std::max(source, target)) +
            " is outside the coupling graph of " + std::to_string(node_count) + " nodes");
    }
    std::vector<int> predecessor(node_count, -1);
    std::vector<char> seen(node_count, 0);
    seen[source] = 1;
    std::vector<int> level{source};
    std::vector<int> next;
    // The search stops once the target is seen. When source equals target, the loop never runs and
    // the path is just {source}.
    while (!level.empty() && !seen[target]) {
        next.clear();
        for (int node : level) {
            for_each_neighbour(node, [&](int neighbour) {
                // Out-of-range neighbours are skipped rather than refused. The first node to reach
                // a neighbour fixes its predecessor for good.
                if (neighbour < 0 || static_cast<std::size_t>(neighbour) >= node_count || seen[neighbour]) return;
                seen[neighbour] = 1;
                predecessor[neighbour] = node;
                next.push_back(neighbour);
            });
        }
        // Sorting makes the next level expand in ascending order, which gives the
        // lowest-numbered-predecessor tie-break.
        std::sort(next.begin(), next.end());
        level.swap(next);
    }
    // An unreachable target gives an empty path.
    if (!seen[target]) return {};
    std::vector<int> path;
    // The walk runs back from the target until it reaches the source, the only seen node whose
    // predecessor stays -1.
    for (int node = target; node != -1; node = predecessor[node]) path.push_back(node);
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

// Every column holding exactly 1 counts as a neighbour, so each expansion scans a full row.
std::vector<int> shortest_qubit_path(const std::vector<std::vector<std::int32_t>>& distances, int source, int target) {
    return level_search(distances.size(), source, target, [&](int node, auto&& visit) {
        const auto& row = distances[node];
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (row[i] == 1) visit(static_cast<int>(i));
        }
    });
}

std::vector<int> shortest_coupling_path(const std::vector<std::vector<int>>& adjacency, int source, int target) {
    return level_search(adjacency.size(), source, target, [&](int node, auto&& visit) {
        for (int neighbour : adjacency[node]) visit(neighbour);
    });
}

// A SWAP built from the pair, with the remaining arguments empty.
QGate make_gate_swap(std::size_t a, std::size_t b) { return QGateImplementation::implement(SWAP, {a, b}, {}, {}); }

void remap_qubits_in_place(QGate& gate, const LayoutVector& layout) {
    const auto translate = [&layout](std::vector<std::size_t>& qubits) {
        for (auto& q : qubits) {
            // Numbers past the layout's end keep their value.
            if (q < layout.size()) q = static_cast<std::size_t>(static_cast<std::int64_t>(layout[q]));
        }
    };
    translate(gate.m_target_qubits);
    translate(gate.m_control_qubits);
}

QGate remap_gate_qubits(const QGate& gate, const LayoutVector& layout) {
    // The gate is copied, so the caller's gate is left unchanged.
    QGate remapped(gate);
    remap_qubits_in_place(remapped, layout);
    return remapped;
}

QubitGateLists build_qubit_gate_lists(const TwoQubitEntries& entries) {
    QubitGateLists lists;
    for (const auto& [q0, q1, position] : entries) {
        // The lists grow to cover the larger qubit. Entry (3,1,5) gives lists size 4, lists[3]
        // gets {5,1} and lists[1] gets {5,3}.
        if (lists.size() <= q0) lists.resize(q0 + 1);
        if (lists.size() <= q1) lists.resize(q1 + 1);
        lists[q0].push_back({static_cast<int>(position), static_cast<int>(q1)});
        lists[q1].push_back({static_cast<int>(position), static_cast<int>(q0)});
    }
    return lists;
}

SingleQubitAttachments attach_single_qubit_gates(const GateQubitLists& gate_qubits) {
    // One attachment list per gate position, empty by default.
    SingleQubitAttachments attachments(gate_qubits.size());
    std::vector<std::vector<std::size_t>> pending;
    const auto pending_of = [&pending](std::size_t q) -> std::vector<std::size_t>& {
        if (pending.size() <= q) pending.resize(q + 1);
        return pending[q];
    };
    for (std::size_t position = 0; position < gate_qubits.size(); ++position) {
        const auto& qubits = gate_qubits[position];
        // A two-qubit gate takes the single-qubit gates waiting on either of its qubits. With
        // positions 0 = {2} and 1 = {2,4}, attachments[1] is {0}. Single-qubit gates after the
        // last two-qubit gate on their qubit stay pending and are attached nowhere. Lists of other
        // sizes are ignored.
        if (qubits.size() == 2) {
            for (std::size_t q : qubits) {
                auto& waiting = pending_of(q);
                attachments[position].insert(attachments[position].end(), waiting.begin(), waiting.end());
                waiting.clear();
            }
        } else if (qubits.size() == 1) {
            pending_of(qubits[0]).push_back(position);
        }
    }
    return attachments;
}

void check_topology_filled(const TopologyGraph& topology) {
    // An empty node set passes here; check_routing_topology reports it on its own.
    if (topology.nodes.empty()) return;
    std::vector<std::string> empty;
    if (topology.adjacency.empty()) empty.emplace_back("adjacency");
    if (topology.distances.empty()) empty.emplace_back("distances");
    if (topology.node_list.empty()) empty.emplace_back("node_list");
    if (empty.empty()) return;
    std::string names = empty[0];
    // Names are joined with commas and "and" before the last: "adjacency, distances and
    // node_list".
    for (std::size_t i = 1; i < empty.size(); ++i) names += (i + 1 == empty.size() ? " and " : ", ") + empty[i];
    const bool one = empty.size() == 1;
    throw std::runtime_error("Routing topology: the member" + std::string(one ? " " : "s ") + names +
                             (one ? " is" : " are") + " empty; make_topology fills " + (one ? "it" : "them") +
                             " from the couplings");
}

void check_routing_topology(const TopologyGraph& topology) {
    const auto fail = [](const std::string& what) { throw std::runtime_error("Routing topology: " + what); };
    // fail always throws, so the lines below can rely on a non-empty node set.
    if (topology.nodes.empty()) fail("the node set is empty");
    check_topology_filled(topology);
    // nodes is a std::set, so begin is the smallest node and rbegin the largest.
    if (*topology.nodes.begin() < 0) fail("node " + std::to_string(*topology.nodes.begin()) + " is negative");
    // Each table must cover every node number; longer tables are accepted.
    const auto size = static_cast<std::size_t>(*topology.nodes.rbegin()) + 1;
    if (topology.adjacency.size() < size) {
        fail("node " + std::to_string(size - 1) + " has no adjacency list (" +
             std::to_string(topology.adjacency.size()) + " lists)");
    }
    if (topology.distances.size() < size) {
        fail("node " + std::to_string(size - 1) + " has no row in the distance table (" +
             std::to_string(topology.distances.size()) + " rows)");
    }
    std::vector<char> is_node(size, 0);
    // Only listed numbers are nodes; gaps between them are not.
    for (int node : topology.nodes) is_node[node] = 1;
    // Marks the current node's neighbours for the distance-1 check and is cleared after each node.
    std::vector<char> coupled(size, 0);
    for (int node : topology.nodes) {
        const auto& row = topology.distances[node];
        if (row.size() < size) {
            fail("row " + std::to_string(node) + " of the distance table has " + std::to_string(row.size()) +
                 " entries, fewer than the " + std::to_string(size) + " node numbers");
        }
        for (int neighbour : topology.adjacency[node]) {
            if (neighbour < 0 || static_cast<std::size_t>(neighbour) >= size || !is_node[neighbour]) {
                fail("the adjacency list of node " + std::to_string(node) + " holds " + std::to_string(neighbour) +
                     ", which is no node");
            }
            // Every coupled pair must be at distance exactly 1.
            if (row[neighbour] != 1) {
                fail("nodes " + std::to_string(node) + " and " + std::to_string(neighbour) +
                     " are coupled but their distance is " + std::to_string(row[neighbour]));
            }
            coupled[neighbour] = 1;
        }
        // Only node columns are checked; columns of numbers that are not nodes may hold anything.
        for (int other : topology.nodes) {
            // The scores add distances up and the search executes a gate at distance 1: a negative entry or a
            // node away from itself would mislead both.
            if (other == node && row[other] != 0) {
                fail("the distance from node " + std::to_string(node) + " to itself is " + std::to_string(row[other]) +
                     ", not 0");
            }
            if (row[other] < 0) {
                fail("the distance from node " + std::to_string(node) + " to node " + std::to_string(other) + " is " +
                     std::to_string(row[other]) + ", below 0");
            }
            // Together with the check above, distance-1 entries and adjacency lists name the same
            // pairs among nodes.
            if (row[other] == 1 && !coupled[other]) {
                fail("nodes " + std::to_string(node) + " and " + std::to_string(other) +
                     " are at distance 1 but not coupled");
            }
        }
        for (int neighbour : topology.adjacency[node]) coupled[neighbour] = 0;
    }
    std::vector<char> listed(size, 0);
    for (std::uint64_t entry : topology.node_list) {
        // Entries are read as unsigned, so an out-of-range value is refused before it indexes
        // is_node.
        if (entry >= size || !is_node[entry]) fail("node_list holds " + std::to_string(entry) + ", which is no node");
        if (listed[entry]) fail("node_list holds node " + std::to_string(entry) + " twice");
        listed[entry] = 1;
    }
    // Together with the loop above, this requires node_list to hold each node exactly once.
    for (int node : topology.nodes) {
        if (!listed[node]) fail("node " + std::to_string(node) + " is missing from node_list");
    }
}

}  // namespace Zelqor3
