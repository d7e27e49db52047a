/*
 * Tests LayoutSearch, which places circuit qubits on topology nodes. It builds an interaction
 * graph from multi-qubit gates and looks for a subgraph embedding, relaxing the coupling graph to
 * larger distance levels up to max_level when no exact one exists. Time is read through an
 * injected SearchClock, so stepping_clock and fixed lambdas make the budget deterministic. Other
 * tests check that find_subgraph_layout records the clock reading in the graph, that refinement
 * never increases the relaxed-edge count, and that gaps in node numbering are never used as
 * placements.
 */
#include "Transpiler/Layout/LayoutSearch.h"

#include <gtest/gtest.h>

#include <string>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Topologies.h"
#include "TranspilerTestInputs.h"

using namespace Zelqor3;
using transpiler_test::circuit_of;

namespace {

// A clock that advances by `step` ticks per reading.
SearchClock stepping_clock(std::int64_t step) {
    // The counter starts at 1000 and is shared by all copies of the clock. Each call adds step and
    // returns the new value, so step 20000 reads 21000, 41000 and so on.
    auto now = std::make_shared<std::int64_t>(1000);
    return [now, step] { return *now += step; };
}

// A CZ on every pair a < b gives size*(size-1)/2 gates: 3 for K3 and 15 for K6.
std::vector<QGate> complete_graph(int size) {
    std::vector<QGate> gates;
    for (int a = 0; a < size; ++a) {
        for (int b = a + 1; b < size; ++b) gates.push_back(make_gate_cz(a, b));
    }
    return gates;
}

}  // namespace

TEST(layout_search, interaction_graph) {
    auto circuit = circuit_of({make_gate_cnot(0, 3), make_gate_h(1), make_gate_cz(3, 2), make_gate_cnot(3, 0),
                               make_gate_x(4).control(std::vector<std::size_t>{2})});
    const auto graph = LayoutSearch::interaction_graph(circuit);
    // The repeated CNOT 3->0 adds no second edge, qubit 1 with only an H has an empty list, and
    // the controlled X links control 2 with target 4.
    const InteractionGraph expected{{3}, {}, {3, 4}, {0, 2}, {2}};
    EXPECT_EQ(graph, expected);
    QCircuit empty;
    EXPECT_TRUE(LayoutSearch::interaction_graph(empty).empty());
}

TEST(layout_search, relaxation_levels) {
    // K6 on a line of 17 needs five nodes of slack: found at d = 8 only.
    const auto line = transpiler_test::line(17);
    struct Case {
        std::string name;
        std::vector<QGate> gates;
        int max_level;
        bool found;
    };
    const std::vector<Case> cases{
        {"level 0", {make_gate_cnot(0, 1)}, 0, false},
        {"triangle, exact only", complete_graph(3), 1, false},
        {"triangle, up to 3 tries 2", complete_graph(3), 3, true},
        {"K6 up to 4", complete_graph(6), 4, false},
        {"K6 up to 7", complete_graph(6), 7, false},
        {"K6 up to 8", complete_graph(6), 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument, false, disables refinement, so each result comes from the search
        // alone.
        LayoutSearch search(line, c.max_level, false);
        const auto layout = search.run_on_circuit(circuit_of(c.gates));
        EXPECT_EQ(!layout.empty(), c.found);
    }
    LayoutSearch search(line, 3, false);
    // Within level 3, the triangle lands on the first three nodes of the line.
    EXPECT_EQ(search.run_on_circuit(circuit_of(complete_graph(3))), (LayoutResult{{0, 0}, {1, 1}, {2, 2}}));
}

TEST(layout_search, relaxed_coupling_graph) {
    LayoutSearch search(transpiler_test::ring(6), 2, false);
    // On a ring of 6, level 2 joins each node to every node within distance 2: nodes 0 and 3 both
    // reach 1, 2, 4 and 5. Only adjacency is filled; nodes and distances stay empty.
    const auto relaxed = search.relaxed_coupling_graph(2);
    ASSERT_EQ(relaxed.adjacency.size(), 6u);
    EXPECT_EQ(relaxed.adjacency[0], (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(relaxed.adjacency[3], (std::vector<int>{1, 2, 4, 5}));
    EXPECT_TRUE(relaxed.nodes.empty());
    EXPECT_TRUE(relaxed.distances.empty());
}

TEST(layout_search, budget_of_two_milliseconds) {
    const auto line = transpiler_test::line(3);
    const auto path = circuit_of({make_gate_cnot(0, 1), make_gate_cnot(1, 2)});
    // Each reading 20,000 ticks after the last: the first step already finds the budget spent.
    EXPECT_TRUE(LayoutSearch(line, 1, false, stepping_clock(20000)).run_on_circuit(path).empty());
    // 19,999 ticks in all is still within it.
    auto start = std::make_shared<int>(0);
    // The first reading is 0 and every later one is 19999, so the elapsed time stays one tick
    // short of the 20000 that failed above.
    SearchClock edge = [start] { return (*start)++ == 0 ? std::int64_t{0} : std::int64_t{19999}; };
    EXPECT_EQ(LayoutSearch(line, 1, false, edge).run_on_circuit(path), (LayoutResult{{0, 0}, {1, 1}, {2, 2}}));
    // A search that must backtrack a long way gives up once the budget is spent and unwinds.
    const auto grid = transpiler_test::grid(6, 6);
    EXPECT_TRUE(
        LayoutSearch(grid, 1, false, stepping_clock(1000)).run_on_circuit(circuit_of(complete_graph(5))).empty());
    EXPECT_GT(system_clock_ticks(), std::int64_t{16'000'000'000'000'000});  // after 2020
}

TEST(layout_search, embedding_runs_store_their_start_in_the_graph) {
    // A clock fixed at 42 makes the stored search_start predictable.
    LayoutSearch search(transpiler_test::line(3), 1, false, [] { return std::int64_t{42}; });
    TopologyGraph graph = transpiler_test::line(3);
    const InteractionGraph interactions{{1}, {0}};
    const auto layout = search.find_subgraph_layout(graph, interactions);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(*layout, (LayoutResult{{0, 0}, {1, 1}}));
    EXPECT_EQ(graph.search_start, 42);
    TopologyGraph no_lists;
    // A graph without adjacency lists gives no layout for two interacting qubits. An empty
    // interaction graph still succeeds.
    EXPECT_FALSE(search.find_subgraph_layout(no_lists, interactions).has_value());
    EXPECT_TRUE(search.find_subgraph_layout(no_lists, {}).has_value());
}

TEST(layout_search, refinement_keeps_or_improves) {
    // On a ring of 8, the triangle plus a tail has no exact embedding; at d = 2 the first placement found
    // leaves pairs apart, which the refinement may bring together but never spreads further.
    const auto ring = transpiler_test::ring(8);
    auto gates = complete_graph(3);
    gates.push_back(make_gate_cnot(2, 3));
    gates.push_back(make_gate_cnot(3, 4));
    gates.push_back(make_gate_cnot(4, 0));
    LayoutSearch plain(ring, 2, false);
    LayoutSearch refined(ring, 2, true);
    auto circuit = circuit_of(gates);
    const auto interactions = LayoutSearch::interaction_graph(circuit);
    const auto before = plain.run_on_circuit(circuit);
    const auto after = refined.run_on_circuit(circuit);
    ASSERT_EQ(before.size(), 5u);
    ASSERT_EQ(after.size(), 5u);
    // For the same interactions, the refined layout must have no more relaxed edges than the plain
    // one. It must also keep five distinct nodes.
    EXPECT_LE(refined.relaxed_edges(interactions, after).size(), plain.relaxed_edges(interactions, before).size());
    std::set<int> nodes;
    for (const auto& entry : after) nodes.insert(entry.second);
    EXPECT_EQ(nodes.size(), 5u);
    // Nothing to improve: the layout comes back as it was.
    const LayoutResult given{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
    // Only qubits 0 and 1 interact, and they already sit on adjacent nodes, so refine must return
    // the given layout unchanged.
    EXPECT_EQ(refined.refine({{1}, {0}, {}, {}, {}}, given), given);
}

TEST(layout_search, only_nodes_are_candidates) {
    // Nodes 0, 1, 3 and 5 (2 and 4 are disabled); every level, relaxed ones too, places qubits on nodes only.
    const TopologyGraph chip = make_topology({{0, 1}, {1, 3}, {3, 5}});
    struct Case {
        std::string name;
        std::vector<QGate> gates;
        int max_level;
        LayoutResult layout;
    };
    const std::vector<Case> cases{
        {"path", {make_gate_cnot(0, 1), make_gate_cnot(1, 2)}, 1, {{0, 0}, {1, 1}, {2, 3}}},
        {"idle qubits", {make_gate_cnot(0, 1), make_gate_h(3)}, 1, {{0, 0}, {1, 1}, {2, 3}, {3, 5}}},
        {"triangle at distance 2", complete_graph(3), 2, {{0, 0}, {1, 1}, {2, 3}}},
        {"triangle and an idle qubit at distance 2",
         {make_gate_cz(0, 1), make_gate_cz(1, 2), make_gate_cz(0, 2), make_gate_h(3)},
         2,
         {{0, 0}, {1, 1}, {2, 3}, {3, 5}}},
        {"five qubits on four nodes", {make_gate_cnot(0, 1), make_gate_h(4)}, 1, {}},
        {"five qubits on four nodes at distance 8", {make_gate_cnot(0, 1), make_gate_h(4)}, 8, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must give exactly the listed layout. Five qubits on four nodes find none at
        // any level, even 8.
        LayoutSearch search(chip, c.max_level, false);
        EXPECT_EQ(search.run_on_circuit(circuit_of(c.gates)), c.layout);
    }
}
