/*
 * Tests the SABRE router on line, ring, grid and heavy-hex topologies. Output is compared, as
 * describe() strings plus the final layout, against three things: hand-traced results, a
 * step-by-step reference search built from the public extended-set, score, decay and path helpers,
 * and the routing_checks validity checks. The local route() helper builds the router inputs with
 * sabre_inputs and calls sabre_route_gates. It returns the emitted gates together with the layout,
 * which the router completes and updates in place. Error cases compare exact exception texts, and
 * random layouts are made repeatable with set_sabre_seed.
 */
#include "Transpiler/Routing/SabreRoute.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "RoutingChecks.h"
#include "SabreTestInputs.h"
#include "Topologies.h"
#include "Transpiler/DAG/DAGQCircuit.h"
#include "Transpiler/Routing/RoutingPass.h"
#include "TranspilerTestInputs.h"

using namespace Zelqor3;
using routing_checks::sabre_inputs;
using transpiler_test::describe;

namespace {

// Result of one routing run: the emitted gates and the layout as the router left it.
struct Routed {
    std::vector<QGate> gates;
    LayoutMap layout;
};

Routed route(const std::vector<QGate>& gates, const TopologyGraph& topology, LayoutMap layout,
             const std::string& heuristic, bool layout_only = false, bool stop_at_once = false) {
    // sabre_inputs derives, from the gates and the topology's nodes, the per-gate qubit lists,
    // circuit qubits, spare qubit ids, per-qubit gate lists and pending single-qubit positions.
    const auto in = sabre_inputs(gates, topology.nodes);
    // A flag of 1 makes the router return at once, before emitting any gate.
    StopFlag stop{static_cast<std::uint8_t>(stop_at_once ? 1 : 0)};
    Routed routed;
    routed.gates = sabre_route_gates(in.gates, in.gate_qubits, in.circuit_qubits, in.spare_ids, in.lists, in.pending,
                                     topology, layout, stop, heuristic, layout_only);
    // layout went in by reference and now holds the router's final placement.
    routed.layout = layout;
    return routed;
}

}  // namespace

// Line 0-1-2, CNOT(0,2) from {0->0, 2->2}: both candidates score alike (-1 basic, 1.0 with look-ahead), so the
// first, SWAP(0,1), is taken.
TEST(sabre_route, cnot_across_a_line) {
    for (const std::string heuristic : {"basic", "lookahead", "decay"}) {
        SCOPED_TRACE(heuristic);
        const auto routed = route({make_gate_cnot(0, 2)}, transpiler_test::line(3), {{0, 0}, {2, 2}}, heuristic);
        EXPECT_EQ(describe(routed.gates), (std::vector<std::string>{"SWAP(0,1)", "CNOT(1,2)"}));
        // Qubit 1, which no gate uses, is placed on the free node 1 and moves to node 0 with the
        // SWAP.
        EXPECT_EQ(routed.layout, (LayoutMap{{0, 1}, {1, 0}, {2, 2}}));
    }
}

TEST(sabre_route, candidate_scores_of_the_line_example) {
    // The state of the example above before its SWAP: partners 0<->2, front distance sum 2, no extended set.
    const auto topology = transpiler_test::line(3);
    // Indexed by node: nodes 0 and 2 hold the CNOT's two qubits, node 1 holds no front qubit (-1).
    const std::vector<int> partner{2, -1, 0};
    const std::vector<std::vector<int>> extended(4);
    // The arguments after the node pair are front size 1, extended count 0, front distance sum 2
    // and extended sum 0. SWAP(0,1) brings the qubit from node 0 next to node 2, so the front
    // distance falls from 2 to 1, and over one front gate with nothing extended that is 1.0.
    // SWAP(2,1) is the mirror case.
    EXPECT_DOUBLE_EQ(sabre_lookahead_score(0, 1, 1, 0, 2, 0, topology.distances, partner, extended), 1.0);
    EXPECT_DOUBLE_EQ(sabre_lookahead_score(2, 1, 1, 0, 2, 0, topology.distances, partner, extended), 1.0);
    // A SWAP that moves qubit 0 away: F = (2 + 1) / 1.
    EXPECT_DOUBLE_EQ(sabre_lookahead_score(1, 0, 1, 0, 2, 0, topology.distances, partner, {}), 1.0);
}

TEST(sabre_route, extended_set_takes_upcoming_gates_in_sweeps) {
    // Line 0-1-2-3-4, identity layout. Front gate on qubits (0, 1); qubit 0's next gates are with 2 and 4,
    // qubit 1's with 3.
    const auto topology = transpiler_test::line(5);
    const auto lists = build_qubit_gate_lists({{0, 2, 1}, {1, 3, 2}, {0, 4, 3}});
    const LayoutVector layout{0, 1, 2, 3, 4};
    std::vector<int> partner{1, 0, -1, -1, -1};
    std::vector<std::vector<int>> extended(5);
    // The pair returned is the halved distance sum and the number of gates taken: (2 + 2 + 4) / 2
    // = 4 over 3 gates. Each gate is listed under both endpoint nodes, so node 4 lists node 0.
    const auto [halved, count] = sabre_extended_set(lists, layout, partner, topology.distances, extended, lists.size());
    // Sweep 1: (0,2) d=2, (1,3) d=2; sweep 2: (0,4) d=4; sweep 3 adds nothing.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(halved, 4);
    EXPECT_EQ(extended[0], (std::vector<int>{2, 4}));
    EXPECT_EQ(extended[1], (std::vector<int>{3}));
    EXPECT_EQ(extended[4], (std::vector<int>{0}));
}

TEST(sabre_route, extended_set_stops_after_the_sweep_that_reaches_twenty) {
    // 12 front pairs on a 24-node line, each qubit with three more gates: the first sweep adds 24 entries.
    const auto topology = transpiler_test::line(24);
    TwoQubitEntries entries;
    std::size_t position = 0;
    for (int round = 0; round < 4; ++round) {
        // Four rounds of the pairs (0,1), (2,3) up to (22,23), so each qubit has four gates, all
        // at distance 1 on the identity layout.
        for (std::size_t q = 0; q < 24; q += 2) entries.push_back({q, q + 1, position++});
    }
    auto lists = build_qubit_gate_lists(entries);
    // Dropping each list's first entry takes round 0 out as the front (partner q ^ 1), leaving 36
    // gates for the extended set.
    for (auto& list : lists) list.pop_front();
    LayoutVector layout(24);
    std::vector<int> partner(24);
    for (int q = 0; q < 24; ++q) {
        layout[q] = q;
        partner[q] = q ^ 1;
    }
    std::vector<std::vector<int>> extended(24);
    const auto [halved, count] = sabre_extended_set(lists, layout, partner, topology.distances, extended, lists.size());
    // 24 gates are counted, each at distance 1, so the halved sum is 24 / 2 = 12.
    EXPECT_EQ(count, 24);
    EXPECT_EQ(halved, 12);
}

TEST(sabre_route, decay_schedule) {
    // Factors are indexed by node and start at 1; only the two swapped nodes change, so node 2
    // stays at 1.0.
    std::vector<double> decay(3, 1.0);
    std::size_t counter = 0;
    // Swaps 1 to 5 change the factors, swap 6 resets them (leaving the counter at 1 once it is counted), swaps
    // 7 to 10 change them again and swap 11 resets.
    const std::vector<double> expected_first_node{0.999, 0.998, 0.997, 0.996, 0.995, 1.0,
                                                  0.999, 0.998, 0.997, 0.996, 1.0};
    for (std::size_t swap = 0; swap < expected_first_node.size(); ++swap) {
        SCOPED_TRACE(swap + 1);
        // With a step of -0.001 node 0 loses 0.001 per call. The sixth call, made with the counter
        // at 5, resets all factors to 1.0 instead.
        sabre_decay_step(decay, counter, 0, 1, -0.001);
        ++counter;
        EXPECT_NEAR(decay[0], expected_first_node[swap], 1e-12);
        EXPECT_DOUBLE_EQ(decay[2], 1.0);
    }
    decay.assign(3, 1.0);
    counter = 0;
    // A positive step raises both swapped nodes, here 2 and 1, by 0.001.
    sabre_decay_step(decay, counter, 2, 1, 0.001);
    EXPECT_NEAR(decay[1], 1.001, 1e-12);
    EXPECT_NEAR(decay[2], 1.001, 1e-12);
    sabre_reset_decay(decay);
    EXPECT_EQ(decay, (std::vector<double>(3, 1.0)));
}

TEST(sabre_route, circuit_without_two_qubit_gates) {
    const std::vector<QGate> gates{make_gate_h(1), make_gate_x(0), make_gate_t(1)};
    // Nothing needs routing, so each gate only has its qubit mapped through the layout, and spare
    // qubit 2 fills the free node 1.
    const auto routed = route(gates, transpiler_test::line(3), {{0, 2}, {1, 0}}, "basic");
    EXPECT_EQ(describe(routed.gates), (std::vector<std::string>{"H(0)", "X(2)", "T(0)"}));
    EXPECT_EQ(routed.layout, (LayoutMap{{0, 2}, {1, 0}, {2, 1}}));
}

TEST(sabre_route, attached_gates_come_right_before_their_gate) {
    // Qubits already coupled: no SWAP; H(0) and X(1) right before the CNOT, Z(0) after it at the end.
    const std::vector<QGate> gates{make_gate_h(0), make_gate_x(1),     make_gate_cnot(0, 1),
                                   make_gate_s(2), make_gate_cz(1, 2), make_gate_rx(0, 0.5)};
    // With 0 on node 2, 1 on 1 and 2 on 0, both two-qubit gates already sit on couplings. S(2),
    // attached to the CZ, comes out between them, and RX(0), with no later two-qubit gate, comes
    // out last as RX(2).
    const auto routed = route(gates, transpiler_test::line(3), {{0, 2}, {1, 1}, {2, 0}}, "lookahead");
    EXPECT_EQ(describe(routed.gates),
              (std::vector<std::string>{"H(2)", "X(1)", "CNOT(2,1)", "S(0)", "CZ(1,0)", "RX(2)"}));
}

// Line 0-1-2-3-4, CNOT between qubits on nodes 0 and 4, two circuit qubits: the second fruitless SWAP reaches
// the release threshold. The walk takes qubit 1 two steps towards qubit 0 and qubit 0 one step.
TEST(sabre_route, release_valve) {
    const auto topology = transpiler_test::line(5);
    const LayoutMap initial{{0, 0}, {1, 4}};
    // Two circuit qubits put the valve at two fruitless SWAPs, and those are withdrawn. The walk
    // along 4-3-2-1-0 then moves qubit 1 two steps to node 2 and qubit 0 one step to node 1. Spare
    // qubits 2, 3 and 4 start on nodes 1, 2 and 3, which yields the final layout shown.
    const auto emitting = route({make_gate_cnot(0, 1)}, topology, initial, "basic");
    EXPECT_EQ(describe(emitting.gates), (std::vector<std::string>{"SWAP(4,3)", "SWAP(3,2)", "SWAP(0,1)", "CNOT(1,2)"}));
    EXPECT_EQ(emitting.layout, (LayoutMap{{0, 1}, {1, 2}, {2, 0}, {3, 3}, {4, 4}}));

    // Layout only: the two fruitless SWAPs (0,1) and (1,2) stay, then one walking SWAP (4,3).
    const auto layout_only = route({make_gate_cnot(0, 1)}, topology, initial, "basic", true);
    EXPECT_TRUE(layout_only.gates.empty());
    // Here nothing is withdrawn and qubit 0 already sits on node 2, so the path from qubit 1's
    // node 4 is only 4-3-2 and the walk takes one step.
    EXPECT_EQ(layout_only.layout, (LayoutMap{{0, 2}, {1, 3}, {2, 0}, {3, 1}, {4, 4}}));
}

// The DAG form holds exactly the gate list, the release valve's withdrawals included.
TEST(sabre_route, dag_form_matches_the_gate_list) {
    const auto topology = transpiler_test::line(5);
    const std::vector<QGate> gates{make_gate_h(0), make_gate_cnot(0, 1), make_gate_rz(1, 0.5)};
    const auto in = sabre_inputs(gates, topology.nodes);
    const RoutingPass pass("test", 1);
    const StopFlag stop{0};
    LayoutMap layout{{0, 0}, {1, 4}};
    // The same inputs routed into a DAG through sabre_route, whose gates must match the gate-list
    // form exactly.
    const DAGQCircuit dag = sabre_route(pass, in.gates, in.gate_qubits, in.circuit_qubits, in.spare_ids, in.lists,
                                        in.pending, topology, layout, stop, "basic", false);
    const auto listed = route(gates, topology, {{0, 0}, {1, 4}}, "basic");
    EXPECT_EQ(describe(dag.get_gates()), describe(listed.gates));
    // H(0), attached to the CNOT, comes out after the SWAPs on qubit 0's new node 1, and the
    // trailing RZ follows on qubit 1's node 2.
    EXPECT_EQ(describe(dag.get_gates()),
              (std::vector<std::string>{"SWAP(4,3)", "SWAP(3,2)", "SWAP(0,1)", "H(1)", "CNOT(1,2)", "RZ(2)"}));
    EXPECT_EQ(layout, listed.layout);
}

TEST(sabre_route, four_node_walk_takes_three_swaps) {
    // Line of 4, qubits on the ends, three circuit qubits so the valve comes after three fruitless SWAPs; a
    // third qubit in the middle keeps the heuristic busy. Whatever the SWAPs, the output stays correct.
    const auto topology = transpiler_test::line(4);
    const std::vector<QGate> gates{make_gate_cnot(0, 1), make_gate_h(2)};
    for (const std::string heuristic : {"basic", "lookahead", "decay"}) {
        SCOPED_TRACE(heuristic);
        const LayoutMap initial{{0, 0}, {1, 3}, {2, 1}};
        const auto routed = route(gates, topology, initial, heuristic);
        // The exact SWAPs may differ by heuristic, so only validity from the initial to the final
        // layout is checked.
        routing_checks::expect_routed(gates, routed.gates, topology, initial, routed.layout);
    }
}

TEST(sabre_route, stop_request_returns_with_the_completed_initial_layout) {
    const auto routed =
        route({make_gate_h(0), make_gate_cnot(0, 2)}, transpiler_test::line(3), {{0, 0}, {2, 2}}, "decay", false, true);
    EXPECT_TRUE(routed.gates.empty());
    EXPECT_EQ(routed.layout, (LayoutMap{{0, 0}, {1, 1}, {2, 2}}));
}

TEST(sabre_route, empty_layout_draws_a_random_one_from_the_seam_seed) {
    const auto topology = transpiler_test::line(8);
    const std::vector<QGate> gates{make_gate_cnot(0, 1), make_gate_cnot(1, 2), make_gate_cnot(2, 0)};
    std::set<std::vector<std::pair<int, int>>> layouts;
    for (std::uint32_t seed = 0; seed < 5; ++seed) {
        set_sabre_seed(seed);
        // A run stopped at once hands back the drawn layout.
        const auto drawn = route(gates, topology, {}, "basic", false, true).layout;
        const auto first = route(gates, topology, {}, "basic");
        const auto again = route(gates, topology, {}, "basic");
        // Two runs under one seed must agree in layout and in every gate.
        EXPECT_EQ(first.layout, again.layout);
        EXPECT_EQ(describe(first.gates), describe(again.gates));
        routing_checks::expect_routed(gates, first.gates, topology, drawn, first.layout);
        layouts.insert({drawn.begin(), drawn.end()});
    }
    // The seed is reset with std::nullopt so the fixed values stay within this test.
    set_sabre_seed(std::nullopt);
    // Five seeds must give at least two different layouts, so the draw depends on the seed.
    EXPECT_GT(layouts.size(), 1u);
}

TEST(sabre_route, errors_before_routing) {
    struct Case {
        std::string name;
        TopologyGraph topology;
        LayoutMap layout;
        std::string message;
    };
    // Node 2 has no coupling at all.
    TopologyGraph isolated = transpiler_test::line(2);
    // line(2) gains a node 2 with an empty adjacency list and kUnreachableDistance to and from the
    // other nodes, keeping the table square with 0 on its diagonal.
    isolated.nodes.insert(2);
    isolated.node_list.push_back(2);
    isolated.adjacency.emplace_back();
    for (auto& row : isolated.distances) row.push_back(kUnreachableDistance);
    isolated.distances.push_back({kUnreachableDistance, kUnreachableDistance, 0});
    // The no-nodes case reports the topology check's message even though its layout also names
    // missing nodes, so the topology is checked before the layout.
    const std::vector<Case> cases{
        {"two components",
         make_topology({{0, 1}, {2, 3}}),
         {{0, 0}, {1, 2}},
         "sabre_route: the two-qubit gate at position 0 on qubits 0 and 1 cannot be routed: their nodes 0 and 2 lie "
         "in parts of the coupling graph that no path joins"},
        {"isolated node",
         isolated,
         {{0, 2}, {1, 0}},
         "sabre_route: the two-qubit gate at position 0 on qubits 0 and 1 cannot be routed: their nodes 2 and 0 lie "
         "in parts of the coupling graph that no path joins"},
        {"layout outside the table",
         transpiler_test::line(3),
         {{0, 0}, {1, 7}},
         "sabre_route: logical qubit 1 is placed on 7, which is no node"},
        {"negative node",
         transpiler_test::line(3),
         {{0, -1}, {1, 1}},
         "sabre_route: logical qubit 0 is placed on -1, which is no node"},
        {"shared node",
         transpiler_test::line(3),
         {{0, 1}, {1, 1}},
         "sabre_route: logical qubits 0 and 1 are both placed on node 1"},
        {"unplaced qubit",
         transpiler_test::line(3),
         {{0, 1}},
         "sabre_route: circuit qubit 1 has no node in the layout"},
        {"no nodes", TopologyGraph{}, {{0, 0}, {1, 1}}, "Routing topology: the node set is empty"},
        {"gate on one qubit twice",
         transpiler_test::line(3),
         {{0, 0}, {1, 1}, {2, 2}},
         "sabre_route: the gate at position 1 acts twice on qubit 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            std::vector<QGate> gates{make_gate_cnot(0, 1)};
            // Only the last case has three layout entries; it adds CZ(2,2) at position 1 to draw
            // the twice-used-qubit error.
            if (c.layout.size() == 3) gates.push_back(make_gate_cz(2, 2));
            route(gates, c.topology, c.layout, "lookahead");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(sabre_route, unpaired_gate_lists_are_an_error_not_lost_gates) {
    const auto topology = transpiler_test::line(3);
    auto in = sabre_inputs({make_gate_cnot(0, 1), make_gate_cnot(1, 2)}, topology.nodes);
    // Emptying qubit 2's list means CNOT(1,2) is only ever released from qubit 1 and never becomes
    // ready. The router must throw rather than finish with that gate missing.
    in.lists[2] = QubitGateList{};
    LayoutMap layout{{0, 0}, {1, 1}, {2, 2}};
    StopFlag stop{0};
    try {
        sabre_route_gates(in.gates, in.gate_qubits, in.circuit_qubits, in.spare_ids, in.lists, in.pending, topology,
                          layout, stop, "basic", false);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "sabre_route: two-qubit gates never became ready: the per-qubit gate lists do not pair up");
    }
}

// Random circuits on every kind of chip and with every heuristic: every two-qubit gate lands on a coupled
// pair, the gates read back through the SWAPs match the input qubit by qubit, the final layout is a bijection
// onto the nodes, and the search ends (the test would hang otherwise).
TEST(sabre_route, random_circuits_are_routed_correctly) {
    struct Chip {
        std::string name;
        TopologyGraph topology;
        std::size_t qubits;
    };
    const std::vector<Chip> chips{
        {"line 6", transpiler_test::line(6), 6},
        {"ring 7", transpiler_test::ring(7), 5},
        {"grid 3x4", transpiler_test::grid(3, 4), 12},
        {"heavy hex 127", transpiler_test::heavy_hex_127(), 40},
    };
    // Seed 11 makes the circuits and placements repeatable.
    std::mt19937 generator(11);
    for (const auto& chip : chips) {
        for (const std::string heuristic : {"basic", "lookahead", "decay"}) {
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE(chip.name + " " + heuristic + " round " + std::to_string(round));
                // Chips with more nodes than qubits, such as ring 7 with 5, leave free nodes for
                // the router to fill.
                std::uniform_int_distribution<std::size_t> qubit(0, chip.qubits - 1);
                std::vector<QGate> gates;
                for (int g = 0; g < 60; ++g) {
                    const std::size_t a = qubit(generator);
                    std::size_t b = qubit(generator);
                    while (b == a) b = qubit(generator);
                    if (generator() % 3 == 0) {
                        gates.push_back(make_gate_rz(a, 0.1 * g));
                    } else {
                        gates.push_back(make_gate_cnot(a, b));
                    }
                }
                std::vector<int> nodes(chip.topology.node_list.begin(), chip.topology.node_list.end());
                // The first chip.qubits nodes of the shuffled list give a random placement with no
                // node used twice.
                std::shuffle(nodes.begin(), nodes.end(), generator);
                LayoutMap initial;
                for (std::size_t q = 0; q < chip.qubits; ++q) initial[static_cast<int>(q)] = nodes[q];
                // Layout-only mode must emit no gates yet still end on a bijection between qubits
                // and nodes.
                for (bool layout_only : {false, true}) {
                    const auto routed = route(gates, chip.topology, initial, heuristic, layout_only);
                    if (layout_only) {
                        EXPECT_TRUE(routed.gates.empty());
                        EXPECT_TRUE(routing_checks::is_bijection_onto_nodes(routed.layout, chip.topology));
                    } else {
                        routing_checks::expect_routed(gates, routed.gates, chip.topology, initial, routed.layout);
                    }
                }
            }
        }
    }
}

namespace {

// The search written out step by step with the public pieces (extended set, look-ahead score, decay step,
// table path) and no shortcuts: what the router must reproduce SWAP for SWAP.
std::vector<QGate> reference_route(const std::vector<QGate>& gates, const TopologyGraph& topology, LayoutMap layout,
                                   const std::string& heuristic) {
    const auto in = sabre_inputs(gates, topology.nodes);
    auto lists = in.lists;
    auto pending = in.pending;
    const auto& dist = topology.distances;
    // m is the largest node number; node-indexed vectors get m + 1 entries.
    const int m = *topology.nodes.rbegin();
    auto spare = in.spare_ids.begin();
    std::map<int, int> occupied;
    for (const auto& [l, node] : layout) occupied[node] = l;
    // Free nodes, in ascending order, take the next spare ids, so every node holds a qubit before
    // the search starts.
    for (int node : topology.nodes) {
        if (occupied.count(node) == 0) layout[static_cast<int>(*spare++)] = node;
    }
    int largest = 0;
    for (const auto& entry : layout) largest = std::max(largest, entry.first);
    // current maps qubit to node and inverse maps node to qubit, with -1 for indices that have no
    // counterpart.
    LayoutVector current(largest + 1, -1);
    std::vector<int> inverse(m + 1, -1);
    for (const auto& [l, node] : layout) {
        current[l] = node;
        inverse[node] = l;
    }
    const auto attachments = attach_single_qubit_gates(in.gate_qubits);
    // A gate position enters the front once both its qubits have it first in their lists, counted
    // as two releases.
    std::vector<int> ready(gates.size(), 0);
    struct Record {
        int a, b, position;
    };
    std::vector<Record> front;
    // The second release of a position records it with a as the other qubit and b as q, then pops
    // it from both lists; a qubit past the lists or with an empty list releases nothing.
    const auto release = [&](int q) {
        if (q >= static_cast<int>(lists.size()) || lists[q].empty()) return;
        const auto [position, other] = lists[q].front();
        if (++ready[position] == 2) {
            front.push_back({other, q, position});
            lists[other].pop_front();
            lists[q].pop_front();
        }
    };
    // At the start every qubit releases its first gate.
    for (int q = 0; q < static_cast<int>(lists.size()); ++q) release(q);
    std::vector<double> decay(m + 1, 1.0);
    std::size_t decay_counter = 0;
    std::size_t swaps = 0;
    std::vector<std::pair<int, int>> history;
    std::vector<QGate> out;
    // Swapping two nodes exchanges their occupants in both maps, keeping current and inverse
    // consistent.
    const auto swap_nodes = [&](int a, int b) {
        std::swap(current[inverse[a]], current[inverse[b]]);
        std::swap(inverse[a], inverse[b]);
    };
    while (!front.empty()) {
        std::vector<Record> done;
        std::vector<Record> rest;
        // Every front gate whose qubits sit on coupled nodes runs now, preceded by its attached
        // single-qubit gates. Each run resets the fruitless-SWAP count and the history the valve
        // would undo.
        for (const auto& r : front) {
            if (dist[current[r.b]][current[r.a]] != 1) {
                rest.push_back(r);
                continue;
            }
            done.push_back(r);
            swaps = 0;
            history.clear();
            for (auto single : attachments[r.position]) {
                out.push_back(remap_gate_qubits(gates[single], current));
                pending.erase(single);
            }
            out.push_back(remap_gate_qubits(gates[r.position], current));
        }
        if (!done.empty()) {
            front = rest;
            // Release order sets the order of new front entries, which later decides partner links
            // and the order of valve walks.
            for (const auto& r : done) {
                release(r.b);
                release(r.a);
            }
            continue;
        }
        // No front gate can run. partner links each front node to the node of its gate's other
        // qubit, and only couplings touching such a node are candidates.
        std::vector<int> partner(m + 1, -1);
        std::vector<std::vector<int>> extended(std::max<std::size_t>(current.size(), topology.adjacency.size()) + 1);
        std::int64_t front_sum = 0;
        for (const auto& r : front) {
            partner[current[r.b]] = current[r.a];
            partner[current[r.a]] = current[r.b];
            // The front distance sum feeds only the look-ahead score, which the decay heuristic
            // also uses.
            if (heuristic == "lookahead" || heuristic == "decay") front_sum += dist[current[r.b]][current[r.a]];
        }
        std::pair<std::int64_t, int> ext{0, 0};
        if (heuristic == "lookahead" || heuristic == "decay") {
            ext = sabre_extended_set(lists, current, partner, dist, extended, lists.size());
        }
        int best_a = -1;
        int best_b = -1;
        // Candidates are scanned by ascending node and then adjacency order, and only a strictly
        // lower score replaces the best, so ties keep the first candidate.
        double best = 2147483647.0;
        for (int p = 0; p <= m; ++p) {
            if (partner[p] == -1) continue;
            for (int n : topology.adjacency[p]) {
                double score;
                const double factor = std::max(decay[p], decay[n]);
                if (heuristic == "lookahead" || heuristic == "decay") {
                    score = sabre_lookahead_score(p, n, front.size(), ext.second, front_sum, ext.first, dist, partner,
                                                  extended);
                    if (heuristic == "decay") score *= factor;
                } else {
                    std::int64_t before = 0;
                    std::int64_t after = 0;
                    if (partner[p] != -1) {
                        before += dist[p][partner[p]];
                        after += dist[n][partner[p]];
                    }
                    if (partner[n] != -1) {
                        before += dist[n][partner[n]];
                        after += dist[p][partner[n]];
                    }
                    score = factor * static_cast<double>(after - before);
                }
                if (best_a == -1 || score < best) {
                    best = score;
                    best_a = p;
                    best_b = n;
                }
            }
        }
        swap_nodes(best_a, best_b);
        // Look-ahead and decay raise the swapped nodes' factors by 0.001; basic lowers them by
        // 0.001.
        sabre_decay_step(decay, decay_counter, best_a, best_b,
                         heuristic == "lookahead" || heuristic == "decay" ? 0.001 : -0.001);
        out.push_back(make_gate_swap(best_a, best_b));
        history.emplace_back(best_a, best_b);
        ++swaps;
        ++decay_counter;
        // The valve opens once the fruitless SWAPs since the last executed gate reach the number
        // of circuit qubits.
        if (swaps < in.circuit_qubits.size()) continue;
        // The fruitless SWAPs are undone newest first and their gates withdrawn from the output.
        for (auto it = history.rbegin(); it != history.rend(); ++it) {
            swap_nodes(it->first, it->second);
            out.pop_back();
        }
        history.clear();
        // Each front gate is walked in turn on the layout left by earlier walks. Along the table
        // path from b's node to a's node, b moves n / 2 steps and a moves n / 2 - 1 steps back.
        // For 4-3-2-1-0 (n = 5) that gives SWAP(4,3), SWAP(3,2) and SWAP(0,1).
        for (const auto& r : front) {
            const auto path = shortest_qubit_path(dist, current[r.b], current[r.a]);
            const std::size_t n = path.size();
            const std::size_t h = n / 2;
            for (std::size_t k = 0; k < h; ++k) {
                swap_nodes(path[k], path[k + 1]);
                out.push_back(make_gate_swap(path[k], path[k + 1]));
            }
            for (std::size_t j = 0; j + 2 <= h; ++j) {
                swap_nodes(path[n - 1 - j], path[n - 2 - j]);
                out.push_back(make_gate_swap(path[n - 1 - j], path[n - 2 - j]));
            }
        }
        // The decay counter and factors start afresh after a valve walk.
        decay_counter = 0;
        sabre_reset_decay(decay);
    }
    // Single-qubit gates never attached to a two-qubit gate come out last, mapped through the
    // final layout.
    for (auto position : pending) out.push_back(remap_gate_qubits(gates[position], current));
    return out;
}

}  // namespace

TEST(sabre_route, follows_the_written_out_search_swap_for_swap) {
    struct Chip {
        std::string name;
        TopologyGraph topology;
        std::size_t qubits;
    };
    const std::vector<Chip> chips{{"grid 4x4", transpiler_test::grid(4, 4), 16},
                                  {"heavy hex 127", transpiler_test::heavy_hex_127(), 127},
                                  {"ring 9", transpiler_test::ring(9), 9}};
    std::mt19937 generator(5);
    for (const auto& chip : chips) {
        for (const std::string heuristic : {"basic", "lookahead", "decay"}) {
            SCOPED_TRACE(chip.name + " " + heuristic);
            std::uniform_int_distribution<std::size_t> qubit(0, chip.qubits - 1);
            std::vector<QGate> gates;
            for (int g = 0; g < 300; ++g) {
                const std::size_t a = qubit(generator);
                std::size_t b = qubit(generator);
                while (b == a) b = qubit(generator);
                if (g % 4 == 0) {
                    gates.push_back(make_gate_h(a));
                } else {
                    gates.push_back(make_gate_cnot(a, b));
                }
            }
            LayoutMap identity;
            for (std::size_t q = 0; q < chip.qubits; ++q) identity[static_cast<int>(q)] = static_cast<int>(q);
            // On the identity layout with 300 gates, every fourth an H, the router must equal the
            // reference SWAP for SWAP.
            const auto routed = route(gates, chip.topology, identity, heuristic);
            EXPECT_EQ(describe(routed.gates), describe(reference_route(gates, chip.topology, identity, heuristic)));
        }
    }
}

// Distances between uncoupled nodes far beyond any real chip's (2e9, the largest int) give the same SWAPs as
// the written-out search computes with exact sums.
TEST(sabre_route, huge_distances_follow_the_written_out_search) {
    std::mt19937 generator(7);
    // Shifted entries sit near the int maximum, for example 6 becomes 2147483647 - 100 + 6 =
    // 2147483553. Sums of a few of them pass the int range, and the router must still agree with
    // the reference's 64-bit sums.
    for (const std::int32_t far : {2000000000, 2147483647}) {
        TopologyGraph topology = transpiler_test::grid(4, 4);
        for (auto& row : topology.distances) {
            for (auto& entry : row) {
                // Still ordered as the true distances (at most 6 on this grid), all within 100 of `far`.
                if (entry >= 2) entry = far - 100 + entry;
            }
        }
        for (const std::string heuristic : {"basic", "lookahead", "decay"}) {
            SCOPED_TRACE(std::to_string(far) + " " + heuristic);
            std::uniform_int_distribution<std::size_t> qubit(0, 15);
            std::vector<QGate> gates;
            for (int g = 0; g < 200; ++g) {
                const std::size_t a = qubit(generator);
                std::size_t b = qubit(generator);
                while (b == a) b = qubit(generator);
                gates.push_back(g % 4 == 0 ? make_gate_h(a) : make_gate_cnot(a, b));
            }
            LayoutMap identity;
            for (int q = 0; q < 16; ++q) identity[q] = q;
            const auto routed = route(gates, topology, identity, heuristic);
            EXPECT_EQ(describe(routed.gates), describe(reference_route(gates, topology, identity, heuristic)));
            routing_checks::expect_routed(gates, routed.gates, topology, identity, routed.layout);
        }
    }
}

// The circuit qubits must hold every qubit of the gates: they size the release valve's history, and the
// random layout places only them.
TEST(sabre_route, circuit_qubits_must_cover_the_gates) {
    const auto topology = transpiler_test::line(4);
    const std::vector<QGate> gates{make_gate_h(2), make_gate_cnot(0, 3)};
    struct Case {
        std::string name;
        std::vector<std::size_t> circuit_qubits;
        LayoutMap layout;
        std::string message;
    };
    const std::vector<Case> cases{
        {"none, a SWAP needed",
         {},
         {{0, 0}, {2, 2}, {3, 3}},
         "sabre_route: qubit 2 of the gate at position 0 is not among the 0 circuit qubits"},
        {"none, a random layout",
         {},
         {},
         "sabre_route: qubit 2 of the gate at position 0 is not among the 0 circuit qubits"},
        {"one missing",
         {0, 2},
         {{0, 0}, {2, 2}, {3, 3}},
         "sabre_route: qubit 3 of the gate at position 1 is not among the 2 circuit qubits"},
    };
    const RoutingPass pass("test", 1);
    for (const auto& c : cases) {
        for (const bool as_dag : {false, true}) {
            SCOPED_TRACE(c.name + (as_dag ? ", DAG" : ", gate list"));
            auto in = sabre_inputs(gates, topology.nodes);
            // The gates use qubits 0, 2 and 3; the error names the first one missing from the
            // circuit qubits, by gate position.
            in.circuit_qubits = c.circuit_qubits;
            LayoutMap layout = c.layout;
            const StopFlag stop{0};
            try {
                if (as_dag) {
                    sabre_route(pass, in.gates, in.gate_qubits, in.circuit_qubits, in.spare_ids, in.lists, in.pending,
                                topology, layout, stop, "basic", false);
                } else {
                    // The gate-list form runs in layout-only mode here, so the coverage check has
                    // to hold in that mode as well.
                    sabre_route_gates(in.gates, in.gate_qubits, in.circuit_qubits, in.spare_ids, in.lists, in.pending,
                                      topology, layout, stop, "basic", true);
                }
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()), c.message);
            }
            // After the error the caller's layout is unchanged: neither completed nor replaced by
            // a drawn one.
            EXPECT_EQ(layout, c.layout);
        }
    }
}

// Nodes that no path joins may be given the largest int as their distance, the routing utilities' own "no
// path": routing within each part of the chip, and the refusal of a gate between parts, are as with the
// distance make_topology gives them.
TEST(sabre_route, the_largest_int_between_parts_of_the_chip) {
    // Two parts: a 4-ring on nodes 0 to 3 and a path over nodes 4 to 7.
    const TopologyGraph usual = make_topology({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}});
    const TopologyGraph largest = [&] {
        TopologyGraph topology = usual;
        for (auto& row : topology.distances) {
            for (auto& entry : row) {
                if (entry == kUnreachableDistance) entry = 2147483647;
            }
        }
        return topology;
    }();
    std::mt19937 generator(3);
    std::uniform_int_distribution<std::size_t> within(0, 3);
    std::vector<QGate> gates;
    for (int g = 0; g < 60; ++g) {
        // Every third gate lies within qubits 4 to 7 and the rest within 0 to 3, so no gate
        // crosses between the parts.
        const std::size_t part = g % 3 == 0 ? 4 : 0;
        const std::size_t a = part + within(generator);
        std::size_t b = part + within(generator);
        while (b == a) b = part + within(generator);
        gates.push_back(make_gate_cnot(a, b));
    }
    LayoutMap identity;
    for (int q = 0; q < 8; ++q) identity[q] = q;
    for (const std::string heuristic : {"basic", "lookahead", "decay"}) {
        SCOPED_TRACE(heuristic);
        const auto expected = route(gates, usual, identity, heuristic);
        const auto routed = route(gates, largest, identity, heuristic);
        // With the largest int as the no-path distance, the gates and final layout must equal
        // those routed on the make_topology table.
        EXPECT_EQ(describe(routed.gates), describe(expected.gates));
        EXPECT_EQ(routed.layout, expected.layout);
        for (const TopologyGraph* topology : {&usual, &largest}) {
            try {
                // CNOT(1,6) joins the two parts and must be refused with the same message under
                // either table.
                route({make_gate_cnot(1, 6)}, *topology, identity, heuristic);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()),
                          "sabre_route: the two-qubit gate at position 0 on qubits 1 and 6 cannot be routed: their "
                          "nodes 1 and 6 lie in parts of the coupling graph that no path joins");
            }
        }
    }
}
