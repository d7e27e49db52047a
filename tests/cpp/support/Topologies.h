#pragma once

#include <cstddef>

#include "Transpiler/Pass/TopologyGraph.h"

namespace transpiler_test {

// Chip coupling graphs for tests and benchmarks, complete (adjacency, distances, node_list) through
// make_topology. Nodes are numbered from 0 without gaps.

// 0-1-...-(n-1). n = 1 gives an empty graph (one node has no coupling to name it).
Zelqor3::TopologyGraph line(std::size_t n);
// A line closed by the coupling (n-1, 0); n >= 3.
Zelqor3::TopologyGraph ring(std::size_t n);
// rows x cols nodes, node r * cols + c, coupled to its right and lower neighbours.
Zelqor3::TopologyGraph grid(std::size_t rows, std::size_t cols);
// The 127-qubit heavy-hex chip layout: seven rows (14, 15, 15, 15, 15, 15, 14 nodes) joined by four bridge
// nodes between consecutive rows, bridges alternating between columns 0, 4, 8, 12 and 2, 6, 10, 14;
// 144 couplings, degree at most 3.
Zelqor3::TopologyGraph heavy_hex_127();
// The heavy-hex lattice of the heavy-hex code of odd distance d: d rows of 2d - 1 nodes (data and flag
// qubits alternating) and (d + 1) / 2 bridge nodes between consecutive rows, (5d^2 - 2d - 1) / 2 nodes
// and 3d^2 - 2d - 1 couplings; d = 21 gives 1081 nodes.
Zelqor3::TopologyGraph heavy_hex_lattice(std::size_t distance);

}  // namespace transpiler_test
