/*
 * Checks the routing utilities through worked examples and seeded random samples. The table form
 * and the breadth-first form of the shortest path must return the same path, with the same
 * tie-break. SWAP gates must be built, and gates remapped onto a layout. Per-qubit gate lists and
 * single-qubit attachments must be derived from gate positions. The topology check must reject
 * each corrupted topology with an exact message. Topologies come from the transpiler_test builders
 * or make_topology, and each case runs under its own SCOPED_TRACE name.
 */
#include "Transpiler/Routing/RoutingUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Topologies.h"

using namespace Zelqor3;

namespace {

// Coupled pairs of a topology, read from its adjacency lists.
bool coupled(const TopologyGraph& graph, int a, int b) {
    // Only a's list is searched, so a pair counts as coupled only when b is listed under a; a has
    // to be a valid index into adjacency.
    const auto& list = graph.adjacency[a];
    return std::find(list.begin(), list.end(), b) != list.end();
}

}  // namespace

TEST(shortest_qubit_path, worked_examples) {
    struct Case {
        std::string name;
        TopologyGraph graph;
        int source;
        int target;
        std::vector<int> path;
    };
    // Walking back from the target, the lower-numbered predecessor wins a tie. So ring(4) from 0
    // to 2 goes through 1 rather than 3, and from 2 to 0 also through 1. Endpoints in different
    // components give an empty path, and a node to itself gives just that node.
    const std::vector<Case> cases{
        {"to itself", transpiler_test::line(3), 1, 1, {1}},
        {"coupled pair", transpiler_test::line(3), 2, 1, {2, 1}},
        {"ring prefers the lower node", transpiler_test::ring(4), 0, 2, {0, 1, 2}},
        {"ring the other way", transpiler_test::ring(4), 2, 0, {2, 1, 0}},
        {"two components", make_topology({{0, 1}, {2, 3}}), 0, 3, {}},
        // 0-1-2 / 3-4-5 grid: from 0 to 5 both 0-1-2-5 and 0-3-4-5 are shortest; 5's predecessors are 2 and
        // 4 (2 is lower), 2's is 1.
        {"grid tie", transpiler_test::grid(2, 3), 0, 5, {0, 1, 2, 5}},
        {"grid tie backwards", transpiler_test::grid(2, 3), 5, 0, {5, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both forms are held to the same expected path, so a difference in how either breaks ties
        // fails here.
        EXPECT_EQ(shortest_qubit_path(c.graph.distances, c.source, c.target), c.path);
        EXPECT_EQ(shortest_coupling_path(c.graph.adjacency, c.source, c.target), c.path);
    }
    // Endpoints outside the node range throw std::out_of_range instead of giving an empty path: 3
    // is past line(3)'s nodes 0 to 2, and -1 is negative.
    EXPECT_THROW(shortest_qubit_path(transpiler_test::line(3).distances, 0, 3), std::out_of_range);
    EXPECT_THROW(shortest_coupling_path(transpiler_test::line(3).adjacency, -1, 0), std::out_of_range);
}

// The breadth-first form must give exactly the path of the table form, ties included.
TEST(shortest_qubit_path, both_forms_agree_and_give_shortest_coupled_paths) {
    // Seed 7 makes the 150 sampled pairs the same on every run.
    std::mt19937 generator(7);
    // The checks below read path.front() and expect distance plus one nodes, so every sampled pair
    // here needs a non-empty path.
    for (const auto& graph :
         {transpiler_test::grid(5, 6), transpiler_test::heavy_hex_127(), transpiler_test::ring(9)}) {
        std::uniform_int_distribution<int> pick(0, static_cast<int>(graph.nodes.size()) - 1);
        for (int i = 0; i < 50; ++i) {
            const int source = pick(generator);
            const int target = pick(generator);
            const auto path = shortest_qubit_path(graph.distances, source, target);
            ASSERT_EQ(shortest_coupling_path(graph.adjacency, source, target), path);
            // A shortest path of d couplings visits d + 1 nodes; grid(2, 3) corners 0 and 5 at
            // distance 3 give the four nodes 0, 1, 2, 5.
            ASSERT_EQ(path.size(), static_cast<std::size_t>(graph.distances[source][target]) + 1);
            EXPECT_EQ(path.front(), source);
            EXPECT_EQ(path.back(), target);
            // Each consecutive pair must be a coupling, looked up in the adjacency list of the
            // earlier node.
            for (std::size_t k = 1; k < path.size(); ++k) EXPECT_TRUE(coupled(graph, path[k - 1], path[k]));
        }
    }
}

TEST(routing_utils, swap_gate_keeps_its_qubit_order) {
    // The SWAP keeps its arguments as targets in the given order, 4 then 2, without sorting them.
    const QGate swap = make_gate_swap(4, 2);
    EXPECT_EQ(swap.gate_type(), SWAP);
    EXPECT_EQ(swap.target_qubits(), (std::vector<std::size_t>{4, 2}));
    EXPECT_TRUE(swap.control_qubits().empty());
    EXPECT_TRUE(swap.parameters().empty());
}

TEST(routing_utils, remap_translates_qubits_within_the_layout) {
    // The vector maps qubit index to node. Qubit 1 becomes entry 1 of {7, 3, 0}, which is 3, while
    // qubit 5 lies past the three entries and stays 5.
    const QGate cnot = remap_gate_qubits(make_gate_cnot(1, 5), {7, 3, 0});
    EXPECT_EQ(cnot.gate_type(), CNOT);
    EXPECT_EQ(cnot.target_qubits(), (std::vector<std::size_t>{3, 5}));

    QGate controlled = make_gate_rx(2, 0.25).control(std::vector<std::size_t>{0});
    controlled.set_dagger(true);
    // Targets and controls are remapped separately (target 2 to 1, control 0 to 6), while
    // parameters, dagger flag and name come through unchanged.
    const QGate remapped = remap_gate_qubits(controlled, {6, 3, 1});
    EXPECT_EQ(remapped.target_qubits(), (std::vector<std::size_t>{1}));
    EXPECT_EQ(remapped.control_qubits(), (std::vector<std::size_t>{6}));
    EXPECT_EQ(remapped.parameters(), (std::vector<double>{0.25}));
    EXPECT_TRUE(remapped.is_dagger());
    EXPECT_EQ(remapped.m_name, controlled.m_name);
}

TEST(routing_utils, qubit_gate_lists) {
    // Each triple is (qubit, qubit, gate position). Every qubit gets entries {position, other
    // qubit} in input order, and there is one list per qubit up to the largest. So qubit 1, in
    // both gates, holds two entries.
    const auto lists = build_qubit_gate_lists({{0, 1, 0}, {1, 2, 2}});
    ASSERT_EQ(lists.size(), 3u);
    using Pairs = std::vector<QubitGateList::Entry>;
    EXPECT_EQ(Pairs(lists[0].begin(), lists[0].end()), (Pairs{{0, 1}}));
    EXPECT_EQ(Pairs(lists[1].begin(), lists[1].end()), (Pairs{{0, 0}, {2, 2}}));
    EXPECT_EQ(Pairs(lists[2].begin(), lists[2].end()), (Pairs{{2, 1}}));

    // Popping from the copy leaves lists[1] at two entries, so a copied list is independent of its
    // source.
    auto copy = lists[1];
    copy.pop_front();
    EXPECT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy.front(), (QubitGateList::Entry{2, 2}));
    EXPECT_EQ(lists[1].size(), 2u);
    EXPECT_TRUE(build_qubit_gate_lists({}).empty());
}

TEST(routing_utils, single_qubit_gates_attach_to_the_next_two_qubit_gate) {
    // H(0), X(1), CNOT(0,1), Z(0), CZ(0,2), T(2), a BARRIER, Y(1), CNOT(2,1)
    const GateQubitLists qubits{{0}, {1}, {0, 1}, {0}, {0, 2}, {2}, {}, {1}, {2, 1}};
    // Each single-qubit gate joins the next two-qubit gate on its qubit. T(2) at 5 passes the
    // qubit-less barrier and waits for CNOT(2,1) at 8, where Y(1) at 7 joins it.
    const auto attachments = attach_single_qubit_gates(qubits);
    const SingleQubitAttachments expected{{}, {}, {0, 1}, {}, {3}, {}, {}, {}, {5, 7}};
    EXPECT_EQ(attachments, expected);
    // Without the final CNOT, T(2) at 5 has no later two-qubit gate on qubit 2 and joins no list.
    const auto trailing = attach_single_qubit_gates({{0}, {1}, {0, 1}, {0}, {0, 2}, {2}});
    EXPECT_EQ(trailing[4], (std::vector<std::size_t>{3}));
    EXPECT_TRUE(trailing[5].empty());
}

TEST(routing_utils, topology_checks_name_the_fault) {
    struct Case {
        std::string name;
        TopologyGraph graph;
        std::string message;
    };
    // Each copy of line(3) is broken in exactly one way, so each case expects one message;
    // dropping the last distance row, for instance, leaves 2 rows and node 2 without one.
    auto missing_from_list = transpiler_test::line(3);
    missing_from_list.node_list = {0, 2};
    auto foreign_in_list = transpiler_test::line(3);
    foreign_in_list.node_list = {0, 1, 2, 7};
    auto repeated_in_list = transpiler_test::line(3);
    repeated_in_list.node_list = {0, 1, 1, 2};
    auto short_table = transpiler_test::line(3);
    short_table.distances.pop_back();
    auto short_row = transpiler_test::line(3);
    short_row.distances[1].pop_back();
    auto few_lists = transpiler_test::line(3);
    few_lists.adjacency.pop_back();
    auto foreign_neighbour = transpiler_test::line(3);
    foreign_neighbour.adjacency[2].push_back(5);
    auto disagreeing = transpiler_test::line(3);
    disagreeing.distances[0][2] = 1;
    auto far_coupling = transpiler_test::line(3);
    far_coupling.distances[0][1] = 2;
    auto negative = transpiler_test::line(3);
    negative.distances[2][0] = -2;
    auto far_from_itself = transpiler_test::line(3);
    far_from_itself.distances[1][1] = 3;
    auto coupled_to_itself = transpiler_test::line(3);
    // Coupling node 2 to itself surfaces through its diagonal distance of 1, the message below
    // naming the diagonal entry.
    coupled_to_itself.adjacency[2].push_back(2);
    coupled_to_itself.distances[2][2] = 1;
    auto no_node_list = transpiler_test::line(3);
    no_node_list.node_list.clear();
    auto no_distances = transpiler_test::line(3);
    no_distances.distances.clear();
    // A TopologyGraph built from edges alone has empty adjacency, distances and node_list; the
    // message names exactly which of these members are empty.
    const std::vector<Case> cases{
        {"no nodes", TopologyGraph{}, "Routing topology: the node set is empty"},
        {"node missing from node_list", missing_from_list, "Routing topology: node 1 is missing from node_list"},
        {"foreign node_list entry", foreign_in_list, "Routing topology: node_list holds 7, which is no node"},
        {"repeated node_list entry", repeated_in_list, "Routing topology: node_list holds node 1 twice"},
        {"short table", short_table, "Routing topology: node 2 has no row in the distance table (2 rows)"},
        {"short row", short_row,
         "Routing topology: row 1 of the distance table has 2 entries, fewer than the 3 node numbers"},
        {"few adjacency lists", few_lists, "Routing topology: node 2 has no adjacency list (2 lists)"},
        {"foreign neighbour", foreign_neighbour,
         "Routing topology: the adjacency list of node 2 holds 5, which is no node"},
        {"distance 1 without coupling", disagreeing,
         "Routing topology: nodes 0 and 2 are at distance 1 but not coupled"},
        {"coupling at distance 2", far_coupling, "Routing topology: nodes 0 and 1 are coupled but their distance is 2"},
        {"negative distance", negative, "Routing topology: the distance from node 2 to node 0 is -2, below 0"},
        {"diagonal entry", far_from_itself, "Routing topology: the distance from node 1 to itself is 3, not 0"},
        {"node coupled to itself", coupled_to_itself,
         "Routing topology: the distance from node 2 to itself is 1, not 0"},
        {"edge list only", TopologyGraph({{0, 1}, {1, 2}}),
         "Routing topology: the members adjacency, distances and node_list are empty; make_topology fills them "
         "from the couplings"},
        {"node_list not filled", no_node_list,
         "Routing topology: the member node_list is empty; make_topology fills it from the couplings"},
        {"distances not filled", no_distances,
         "Routing topology: the member distances is empty; make_topology fills it from the couplings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An exception-free call fails through ADD_FAILURE, and a thrown one must match the whole
        // what() text, so a wrong message fails as well.
        try {
            check_routing_topology(c.graph);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    EXPECT_NO_THROW(check_routing_topology(transpiler_test::heavy_hex_127()));
    // Two unconnected parts pass the check, so a disconnected chip alone is not rejected.
    EXPECT_NO_THROW(check_routing_topology(make_topology({{0, 1}, {3, 4}})));
    // The largest int stands for "no path" in the routing utilities; a table may use it between components.
    auto unreachable = make_topology({{0, 1}, {3, 4}});
    for (auto& row : unreachable.distances) {
        for (auto& entry : row) {
            if (entry == kUnreachableDistance) entry = 2147483647;
        }
    }
    EXPECT_NO_THROW(check_routing_topology(unreachable));
}
