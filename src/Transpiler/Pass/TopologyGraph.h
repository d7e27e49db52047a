#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace Zelqor3 {

// The coupling graph of a chip: nodes are physical qubit numbers.
//
// The layout and routing passes read every member but `search_start`, and compute none of them: whoever builds
// the parameter record fills `nodes` (every physical qubit), `adjacency` (the coupled nodes of every node, sized
// to the largest node + 1), `distances` (couplings on a shortest path, 1 for coupled nodes, a large finite value
// for nodes no path joins) and `node_list` (the chip's nodes in the order the routing trials place qubits on).
// make_topology() does all of it from an edge list.
struct TopologyGraph {
    std::vector<std::vector<int>> adjacency;
    std::set<int> nodes;
    std::vector<std::vector<int>> edges;
    std::vector<std::vector<std::int32_t>> distances;
    std::vector<std::uint64_t> node_list;
    // A time stamp the layout search keeps in the graph it searches; no meaning outside a search.
    std::int64_t search_start = 0;

    TopologyGraph() = default;
    // Copies the pairs into `edges` and both ends of each into `nodes`; everything else stays empty.
    explicit TopologyGraph(const std::vector<std::vector<int>>& edge_list);

    std::vector<std::vector<std::int32_t>> get_distances() const { return distances; }
    std::vector<std::vector<int>> get_adjacency() const { return adjacency; }
    std::vector<std::uint64_t> get_node_list() const { return node_list; }
    std::set<int> get_nodes() const { return nodes; }
};

// The distance between two nodes that no path joins: large, so no search prefers it, and small enough that a
// score adding a few thousand of them stays within int.
constexpr std::int32_t kUnreachableDistance = 1 << 20;

// A complete topology from coupling pairs: nodes, adjacency lists (ascending, no duplicates) sized to the largest
// node + 1, breadth-first distances (kUnreachableDistance between components and for numbers that are no node,
// 0 on the diagonal), node_list ascending. Throws std::invalid_argument for a negative node or a pair that is
// not two distinct nodes.
TopologyGraph make_topology(const std::vector<std::pair<int, int>>& couplings);

}  // namespace Zelqor3
