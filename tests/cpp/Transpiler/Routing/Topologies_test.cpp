/*
 * Checks the test topologies for node and edge counts, degree histograms and connectivity, checks
 * that heavy-hex graphs never couple two degree-3 nodes, and checks that heavy_hex_lattice sizes
 * follow formulas in the distance d. Edges are counted from the adjacency lists, and connectivity
 * is read from the precomputed distance table.
 */
#include "Topologies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

using namespace Zelqor3;

namespace {

std::size_t edge_count(const TopologyGraph& graph) {
    std::size_t ends = 0;
    for (const auto& list : graph.adjacency) ends += list.size();
    // Each edge appears in the lists of both its ends, so the summed list lengths are twice the
    // edge count.
    return ends / 2;
}

// Degree -> number of nodes with it.
std::map<std::size_t, std::size_t> degree_histogram(const TopologyGraph& graph) {
    std::map<std::size_t, std::size_t> histogram;
    for (int node : graph.nodes) ++histogram[graph.adjacency[node].size()];
    return histogram;
}

bool connected(const TopologyGraph& graph) {
    for (int node : graph.nodes) {
        // Every node must be at a finite distance from the smallest node id; a single unreachable
        // node makes the graph disconnected.
        if (graph.distances[*graph.nodes.begin()][node] == kUnreachableDistance) return false;
    }
    return true;
}

}  // namespace

TEST(topologies, counts_and_degrees) {
    struct Case {
        std::string name;
        TopologyGraph graph;
        std::size_t nodes;
        std::size_t edges;
        std::map<std::size_t, std::size_t> degrees;
    };
    // Worked case, grid 3x4: 3*3 horizontal plus 2*4 vertical edges gives 17; the 4 corners have
    // degree 2, the 6 other border nodes degree 3 and the 2 inner nodes degree 4.
    const std::vector<Case> cases{
        {"line 5", transpiler_test::line(5), 5, 4, {{1, 2}, {2, 3}}},
        {"ring 6", transpiler_test::ring(6), 6, 6, {{2, 6}}},
        {"grid 3x4", transpiler_test::grid(3, 4), 12, 17, {{2, 4}, {3, 6}, {4, 2}}},
        {"grid 7x7", transpiler_test::grid(7, 7), 49, 84, {{2, 4}, {3, 20}, {4, 25}}},
        // Bridges and the row nodes between them have degree 2; the ends of the first and last rows without a
        // bridge have degree 1.
        {"heavy hex 127", transpiler_test::heavy_hex_127(), 127, 144, {{1, 2}, {2, 89}, {3, 36}}},
        {"heavy hex lattice d=3", transpiler_test::heavy_hex_lattice(3), 19, 20, {{1, 2}, {2, 13}, {3, 4}}},
        {"heavy hex lattice d=21", transpiler_test::heavy_hex_lattice(21), 1081, 1280, {{1, 2}, {2, 679}, {3, 400}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.graph.nodes.size(), c.nodes);
        EXPECT_EQ(c.graph.node_list.size(), c.nodes);
        // The largest id must be n-1, so a graph with ids beyond its node count fails here.
        EXPECT_EQ(*c.graph.nodes.rbegin(), static_cast<int>(c.nodes) - 1);
        EXPECT_EQ(edge_count(c.graph), c.edges);
        EXPECT_EQ(degree_histogram(c.graph), c.degrees);
        EXPECT_TRUE(connected(c.graph));
    }
}

TEST(topologies, heavy_hex_has_no_two_degree_three_nodes_coupled) {
    for (const auto& graph : {transpiler_test::heavy_hex_127(), transpiler_test::heavy_hex_lattice(5)}) {
        for (int node : graph.nodes) {
            if (graph.adjacency[node].size() < 3) continue;
            for (int neighbour : graph.adjacency[node]) {
                EXPECT_LT(graph.adjacency[neighbour].size(), 3u) << node << "-" << neighbour;
            }
        }
    }
}

TEST(topologies, heavy_hex_lattice_sizes_follow_the_code_distance) {
    for (std::size_t d : {3u, 5u, 7u, 9u}) {
        SCOPED_TRACE(d);
        const auto graph = transpiler_test::heavy_hex_lattice(d);
        // For d = 3 this gives (45 - 6 - 1) / 2 = 19 nodes and 27 - 6 - 1 = 20 edges, matching the
        // d=3 case above.
        EXPECT_EQ(graph.nodes.size(), (5 * d * d - 2 * d - 1) / 2);
        EXPECT_EQ(edge_count(graph), 3 * d * d - 2 * d - 1);
    }
    // An even distance has no lattice and must throw.
    EXPECT_THROW(transpiler_test::heavy_hex_lattice(4), std::invalid_argument);
}
