/*
 * Builds coupling graphs. The constructor records only the edges and their nodes, while
 * make_topology checks the pairs and then derives adjacency lists, a breadth-first distance table
 * and node_list.
 */
#include "Transpiler/Pass/TopologyGraph.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>

namespace Zelqor3 {

TopologyGraph::TopologyGraph(const std::vector<std::vector<int>>& edge_list) : edges(edge_list) {
    for (const auto& pair : edge_list) {
        // A pair with more than two entries is kept whole in edges, but only its first two entries
        // become nodes.
        if (pair.size() < 2) throw std::invalid_argument("TopologyGraph: an edge needs two nodes");
        nodes.insert(pair[0]);
        nodes.insert(pair[1]);
    }
}

TopologyGraph make_topology(const std::vector<std::pair<int, int>>& couplings) {
    std::vector<std::vector<int>> edge_list;
    edge_list.reserve(couplings.size());
    for (const auto& [a, b] : couplings) {
        // Pairs are checked before anything is indexed, so a negative number never reaches
        // adjacency.
        if (a < 0 || b < 0 || a == b) {
            throw std::invalid_argument("make_topology: coupling (" + std::to_string(a) + ", " + std::to_string(b) +
                                        ") is not two distinct nodes");
        }
        edge_list.push_back({a, b});
    }
    TopologyGraph graph(edge_list);
    // Tables are sized by the largest node: couplings (0,3) give size 4, and numbers 1 and 2 get
    // empty lists and rows that stay unreachable.
    const std::size_t size = graph.nodes.empty() ? 0 : static_cast<std::size_t>(*graph.nodes.rbegin()) + 1;

    graph.adjacency.assign(size, {});
    for (const auto& [a, b] : couplings) {
        graph.adjacency[a].push_back(b);
        graph.adjacency[b].push_back(a);
    }
    for (auto& list : graph.adjacency) {
        std::sort(list.begin(), list.end());
        // Repeated couplings such as (0,1) and (1,0) collapse into one entry per side.
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }

    graph.distances.assign(size, std::vector<std::int32_t>(size, kUnreachableDistance));
    // One breadth-first search per node. Edges are unweighted, so the first visit of a node fixes
    // its shortest distance.
    for (int source : graph.nodes) {
        auto& row = graph.distances[source];
        row[source] = 0;
        std::deque<int> queue{source};
        while (!queue.empty()) {
            const int node = queue.front();
            queue.pop_front();
            for (int next : graph.adjacency[node]) {
                if (row[next] != kUnreachableDistance) continue;
                row[next] = row[node] + 1;
                queue.push_back(next);
            }
        }
    }

    // A std::set iterates in ascending order, so node_list ascends.
    graph.node_list.assign(graph.nodes.begin(), graph.nodes.end());
    return graph;
}

}  // namespace Zelqor3
