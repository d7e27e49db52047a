/*
 * Tests TopologyGraph: the edge-list constructor only fills nodes and edges, while make_topology
 * also builds sorted node_list, adjacency and distance tables indexed by node id, marks
 * unreachable pairs, rejects self-loops and negative ids, and yields no nodes for empty input.
 */
#include "Transpiler/Pass/TopologyGraph.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Zelqor3;

TEST(topology_graph, edge_list_constructor_fills_nodes_and_edges_only) {
    const TopologyGraph graph({{0, 1}, {1, 2}, {1, 2}});
    EXPECT_EQ(graph.nodes, (std::set<int>{0, 1, 2}));
    // The duplicate edge (1, 2) is kept, so three edges remain.
    EXPECT_EQ(graph.edges.size(), 3u);
    EXPECT_TRUE(graph.adjacency.empty());
    EXPECT_TRUE(graph.distances.empty());
    EXPECT_TRUE(graph.node_list.empty());
    EXPECT_EQ(graph.search_start, 0);
}

TEST(topology_graph, complete_topology_of_two_components_with_a_gap) {
    // 0-1-2 and 4-5: node 3 is no node of the chip.
    const TopologyGraph graph = make_topology({{1, 0}, {1, 2}, {2, 1}, {5, 4}});
    EXPECT_EQ(graph.nodes, (std::set<int>{0, 1, 2, 4, 5}));
    EXPECT_EQ(graph.node_list, (std::vector<std::uint64_t>{0, 1, 2, 4, 5}));
    // Tables are sized to the largest id plus one, so the missing node 3 gets an empty adjacency
    // row and unreachable distances, even to itself.
    ASSERT_EQ(graph.adjacency.size(), 6u);
    EXPECT_EQ(graph.adjacency[1], (std::vector<int>{0, 2}));
    EXPECT_TRUE(graph.adjacency[3].empty());
    ASSERT_EQ(graph.distances.size(), 6u);
    EXPECT_EQ(graph.distances[0][2], 2);
    EXPECT_EQ(graph.distances[2][0], 2);
    EXPECT_EQ(graph.distances[4][5], 1);
    EXPECT_EQ(graph.distances[1][1], 0);
    EXPECT_EQ(graph.distances[0][4], kUnreachableDistance);
    EXPECT_EQ(graph.distances[3][3], kUnreachableDistance);
}

TEST(topology_graph, complete_topology_refuses_bad_pairs) {
    EXPECT_THROW(make_topology({{0, 0}}), std::invalid_argument);
    EXPECT_THROW(make_topology({{-1, 2}}), std::invalid_argument);
    EXPECT_TRUE(make_topology({}).nodes.empty());
}
