#include "Transpiler/Routing/RoutingPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "DenseSimulator.h"
#include "PermutationEquivalence.h"
#include "RandomCircuits.h"
#include "RoutingChecks.h"
#include "Topologies.h"
#include "Transpiler/Layout/LayoutPass.h"
#include "Transpiler/Routing/SabreRoute.h"
#include "TranspilerTestInputs.h"

using namespace Zelqor3;
using transpiler_test::dag_of;
using transpiler_test::describe;
using transpiler_test::parameter;

namespace {

std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

// A pass whose trials run only where `only` says (-1: both).
RoutingPass pass_for_trial(int only) {
    RoutingPass pass("test", 1);
    if (only >= 0) pass.trial_filter = [only](int index) { return index == only; };
    return pass;
}

std::vector<int> as_vector(const std::unordered_map<int, int>& layout, std::size_t size) {
    std::vector<int> result(size, -1);
    for (const auto& [logical, node] : layout) {
        if (logical >= 0 && static_cast<std::size_t>(logical) < size) result[logical] = node;
    }
    return result;
}

}  // namespace

TEST(routing_pass, translation_only_with_a_layout) {
    // Two nodes for a circuit of three qubits: this path only renames, so the chip's size does not matter.
    const auto param = parameter(transpiler_test::line(2));
    DAGQCircuit dag = dag_of({make_gate_h(0), make_gate_cnot(0, 2), make_gate_rz(1, 0.5), make_gate_cz(2, 1)});
    dag.qubit_mapping = {{0, 4}, {1, 6}, {2, 5}};
    dag.has_layout = true;
    RoutingPass("default", 1).run_on_dag(dag, param);
    EXPECT_EQ(describe(dag.get_gates()), (std::vector<std::string>{"H(4)", "CNOT(4,5)", "RZ(6)", "CZ(5,6)"}));
    EXPECT_EQ(dag.qubit_mapping, (std::unordered_map<int, int>{{0, 4}, {1, 6}, {2, 5}}));
    EXPECT_TRUE(dag.has_layout);

    // A qubit in a gap of the mapping would become node 2^64 - 1.
    DAGQCircuit gap = dag_of({make_gate_cnot(0, 1), make_gate_x(2)});
    gap.qubit_mapping = {{0, 4}, {2, 5}};
    gap.has_layout = true;
    EXPECT_EQ(error_of([&] { RoutingPass("default", 1).run_on_dag(gap, param); }),
              "RoutingPass: qubit 1 has no node in the layout");
}

// The layout pass only places qubits on nodes; a mapping set by hand is the caller's, and this path takes it
// as given, whatever the topology holds, or when there is none.
TEST(routing_pass, translation_only_takes_a_hand_set_mapping_as_given) {
    TopologyGraph disabled_qubit = make_topology({{0, 1}, {1, 3}});  // number 2 is no node
    const struct {
        std::string name;
        TopologyGraph topology;
    } topologies[] = {
        {"two nodes", transpiler_test::line(2)},
        {"no topology", TopologyGraph()},
        {"a chip without node 2", disabled_qubit},
    };
    const std::vector<QGate> gates{make_gate_cnot(0, 1), make_gate_h(2), make_gate_cnot(1, 2), make_gate_cz(2, 0)};
    const struct {
        std::string name;
        std::unordered_map<int, int> mapping;
        std::vector<std::string> renamed;
    } mappings[] = {
        {"onto nodes", {{0, 0}, {1, 1}, {2, 3}}, {"CNOT(0,1)", "H(3)", "CNOT(1,3)", "CZ(3,0)"}},
        {"onto 2 and 7", {{0, 7}, {1, 0}, {2, 2}}, {"CNOT(7,0)", "H(2)", "CNOT(0,2)", "CZ(2,7)"}},
        // Far beyond every table of a two-node topology.
        {"onto large numbers",
         {{0, 1000}, {1, 70000}, {2, 9}},
         {"CNOT(1000,70000)", "H(9)", "CNOT(70000,9)", "CZ(9,1000)"}},
        {"with a qubit that has no gate",
         {{0, 1}, {1, 0}, {2, 5}, {3, 2}},
         {"CNOT(1,0)", "H(5)", "CNOT(0,5)", "CZ(5,1)"}},
        // Only the qubits that the gates use must end on numbers of their own.
        {"with a qubit that has no gate on a used qubit's number",
         {{0, 1}, {1, 0}, {2, 5}, {3, 5}, {4, 1}},
         {"CNOT(1,0)", "H(5)", "CNOT(0,5)", "CZ(5,1)"}},
        {"with a qubit beyond the mapping, which keeps its number",
         {{0, 7}, {1, 0}},
         {"CNOT(7,0)", "H(2)", "CNOT(0,2)", "CZ(2,7)"}},
    };
    for (const auto& t : topologies) {
        for (const auto& m : mappings) {
            SCOPED_TRACE(t.name + ", " + m.name);
            DAGQCircuit dag = dag_of(gates);
            dag.qubit_mapping = m.mapping;
            dag.has_layout = true;
            RoutingPass("default", 1).run_on_dag(dag, parameter(t.topology));
            EXPECT_EQ(describe(dag.get_gates()), m.renamed);  // renamed in order, no SWAP
            EXPECT_EQ(dag.qubit_mapping, m.mapping);
            EXPECT_TRUE(dag.has_layout);
        }
        // No qubit number can stand for a gap or a negative number: both would wrap round to near 2^64.
        const struct {
            std::string name;
            std::unordered_map<int, int> mapping;
            std::string message;
        } refused[] = {
            {"a gap", {{0, 0}, {2, 1}}, "RoutingPass: qubit 1 has no node in the layout"},
            {"a negative number", {{0, 0}, {1, -2}, {2, 1}}, "RoutingPass: qubit 1 has no node in the layout"},
            // Gates on one qubit twice, or two qubits' gates merged onto one line.
            {"two qubits on one number", {{0, 4}, {1, 4}, {2, 5}}, "RoutingPass: qubits 0 and 1 are both mapped to 4"},
            {"a qubit onto the number of one beyond the mapping",
             {{0, 2}, {1, 1}},
             "RoutingPass: qubits 0 and 2 are both mapped to 2"},
            {"all three on one number", {{0, 9}, {1, 9}, {2, 9}}, "RoutingPass: qubits 0 and 1 are both mapped to 9"},
        };
        for (const auto& r : refused) {
            SCOPED_TRACE(t.name + ", " + r.name);
            DAGQCircuit dag = dag_of(gates);
            dag.qubit_mapping = r.mapping;
            dag.has_layout = true;
            EXPECT_EQ(error_of([&] { RoutingPass("default", 1).run_on_dag(dag, parameter(t.topology)); }), r.message);
            EXPECT_EQ(describe(dag.get_gates()), describe(gates));
            EXPECT_EQ(dag.qubit_mapping, r.mapping);
        }
    }
}

TEST(routing_pass, skip_routing_changes_nothing) {
    RoutingPass pass("default", 1);
    pass.skip_routing = true;
    DAGQCircuit dag = dag_of({make_gate_cnot(0, 3)});
    pass.run_on_dag(dag, parameter(transpiler_test::line(4)));
    EXPECT_EQ(describe(dag.get_gates()), (std::vector<std::string>{"CNOT(0,3)"}));
    EXPECT_TRUE(dag.qubit_mapping.empty());
}

TEST(routing_pass, errors_leave_the_dag_unchanged) {
    struct Case {
        std::string name;
        std::vector<QGate> gates;
        TopologyGraph topology;
        std::unordered_map<int, int> mapping;
        std::string message;
    };
    auto missing = transpiler_test::line(3);
    missing.node_list = {0, 1};
    const auto toffoli = QGateImplementation::implement(TOFFOLI, {2}, {0, 1}, {});
    const std::vector<Case> cases{
        {"range",
         {make_gate_cnot(0, 1), make_gate_x(2)},
         transpiler_test::line(2),
         {},
         "Your circuit contains 3 qubits that exceed the topology's range 2"},
        {"toffoli",
         {make_gate_cnot(0, 1), toffoli},
         transpiler_test::line(3),
         {},
         "You must send single/double quantum gates into this pass"},
        {"no nodes but a node_list",
         {make_gate_h(0)},
         [] {
             TopologyGraph t = transpiler_test::line(2);
             t.nodes.clear();
             return t;
         }(),
         {},
         "Routing topology: the node set is empty"},
        {"node missing from node_list",
         {make_gate_cnot(0, 1)},
         missing,
         {},
         "Routing topology: node 2 is missing from node_list"},
        // Both trials fail on the gate; which one reports first decides the nodes named at the end.
        {"two components",
         {make_gate_cnot(0, 2), make_gate_h(1)},
         make_topology({{0, 1}, {2, 3}}),
         {},
         "sabre_route: the two-qubit gate at position 0 on qubits 0 and 2 cannot be routed: their nodes "},
        {"mapping outside the table",
         {make_gate_cnot(0, 1)},
         transpiler_test::line(3),
         {{0, 0}, {1, 9}},
         "sabre_route: logical qubit 1 is placed on 9, which is no node"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAGQCircuit dag = dag_of(c.gates);
        dag.qubit_mapping = c.mapping;
        const auto message = error_of([&] { RoutingPass("default", 1).run_on_dag(dag, parameter(c.topology)); });
        EXPECT_EQ(message.substr(0, c.message.size()), c.message);
        EXPECT_EQ(describe(dag.get_gates()), describe(c.gates));
        EXPECT_EQ(dag.qubit_mapping, c.mapping);
    }
}

TEST(routing_pass, barrier_is_skipped) {
    const auto barrier = QGateImplementation::implement(BARRIER, {0, 1, 2, 3}, {}, {});
    DAGQCircuit dag = dag_of({make_gate_h(0), barrier, make_gate_cnot(0, 1)});
    RoutingPass("default", 1).run_on_dag(dag, parameter(transpiler_test::line(4)));
    for (const auto& gate : dag.get_gates()) EXPECT_NE(gate.gate_type(), BARRIER);
    EXPECT_EQ(dag.get_gates().size(), 2u);
}

// Circuit qubits {0, 1, 2} on node_list [5, 7, 9]: trial 0 places them in order, trial 1 in reverse. One-qubit
// gates only, so the final layout is the initial one.
TEST(routing_pass, trials_start_from_their_own_layouts) {
    const auto param = parameter(make_topology({{5, 7}, {7, 9}}));
    const std::vector<std::unordered_map<int, int>> expected{{{0, 5}, {1, 7}, {2, 9}}, {{2, 5}, {1, 7}, {0, 9}}};
    for (int trial : {0, 1}) {
        SCOPED_TRACE(trial);
        DAGQCircuit dag = dag_of({make_gate_h(0), make_gate_x(1), make_gate_t(2)});
        pass_for_trial(trial).run_on_dag(dag, param);
        EXPECT_EQ(dag.qubit_mapping, expected[trial]);
    }
}

TEST(routing_pass, coupled_cnot_needs_no_swap_whichever_trial_wins) {
    const auto param = parameter(transpiler_test::line(2));
    for (int round = 0; round < 10; ++round) {
        DAGQCircuit dag = dag_of({make_gate_cnot(0, 1)});
        RoutingPass("default", 1).run_on_dag(dag, param);
        const auto gates = describe(dag.get_gates());
        ASSERT_TRUE((gates == std::vector<std::string>{"CNOT(0,1)"} &&
                     dag.qubit_mapping == std::unordered_map<int, int>{{0, 0}, {1, 1}}) ||
                    (gates == std::vector<std::string>{"CNOT(1,0)"} &&
                     dag.qubit_mapping == std::unordered_map<int, int>{{0, 1}, {1, 0}}));
    }
}

TEST(routing_pass, mapping_without_layout_flag_takes_one_run_and_no_trial) {
    RoutingPass pass("default", 1);
    std::atomic<int> trials{0};
    pass.trial_filter = [&trials](int) {
        ++trials;
        return true;
    };
    DAGQCircuit dag = dag_of({make_gate_cnot(0, 2)});
    dag.qubit_mapping = {{0, 0}, {2, 2}};
    pass.run_on_dag(dag, parameter(transpiler_test::line(3), "basic"));
    EXPECT_EQ(trials.load(), 0);
    EXPECT_EQ(describe(dag.get_gates()), (std::vector<std::string>{"SWAP(0,1)", "CNOT(1,2)"}));
    EXPECT_EQ(dag.qubit_mapping, (std::unordered_map<int, int>{{0, 1}, {1, 0}, {2, 2}}));
    EXPECT_FALSE(dag.has_layout);
}

TEST(routing_pass, failing_trials) {
    const auto param = parameter(transpiler_test::line(4));
    const std::vector<QGate> gates{make_gate_cnot(0, 3), make_gate_cnot(1, 2)};

    // One trial fails, the other's result stands.
    for (int failing : {0, 1}) {
        SCOPED_TRACE(failing);
        RoutingPass pass("default", 1);
        pass.trial_filter = [failing](int index) -> bool {
            if (index == failing) throw std::runtime_error("trial failed");
            return true;
        };
        DAGQCircuit dag = dag_of(gates);
        pass.run_on_dag(dag, param);
        routing_checks::expect_routed(gates, dag.get_gates(), param.topology,
                                      routing_checks::initial_from_final(dag.get_gates(), dag.qubit_mapping),
                                      dag.qubit_mapping);
        // The surviving trial's result: the same as that trial run alone.
        DAGQCircuit alone = dag_of(gates);
        pass_for_trial(1 - failing).run_on_dag(alone, param);
        EXPECT_EQ(describe(dag.get_gates()), describe(alone.get_gates()));
        EXPECT_EQ(dag.qubit_mapping, alone.qubit_mapping);
    }

    // Both fail: the first failure reaches the caller.
    RoutingPass both("default", 1);
    both.trial_filter = [](int index) -> bool {
        if (index == 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        throw std::runtime_error(index == 0 ? "first" : "second");
    };
    DAGQCircuit dag = dag_of(gates);
    EXPECT_EQ(error_of([&] { both.run_on_dag(dag, param); }), "first");
    EXPECT_EQ(describe(dag.get_gates()), describe(gates));

    // No trial runs at all: an error, not a wait.
    RoutingPass none("default", 1);
    none.trial_filter = [](int) { return false; };
    EXPECT_EQ(error_of([&] { none.run_on_dag(dag, param); }), "RoutingPass: no routing trial finished");
}

namespace {

struct Chip {
    std::string name;
    TopologyGraph topology;
    bool simulate;  // small enough for the dense simulator
};

std::vector<QGate> random_input(std::uint64_t seed, std::size_t qubits, std::size_t gates, bool with_swaps) {
    transpiler_test::RandomCircuitOptions options;
    options.two_qubit_types = {CNOT, CZ, CP, RZZ, ISWAP, RXX};
    if (with_swaps) options.two_qubit_types.push_back(SWAP);
    options.two_qubit_share = 0.6;
    options.barrier_share = 0.03;
    options.control_share = 0.1;
    options.dagger_share = 0.2;
    return transpiler_test::random_gates(seed, qubits, gates, options);
}

// The output equals the input up to the initial and final placements: by the independent simulator on small
// chips, by reading the gates back through the SWAPs on large ones.
void expect_equivalent(const std::vector<QGate>& input, const DAGQCircuit& routed, const Chip& chip,
                       const routing_checks::Layout& initial) {
    const auto output = routed.get_gates();
    const auto n = chip.topology.nodes.size();
    if (!chip.simulate) {
        routing_checks::expect_routed(input, output, chip.topology, initial, routed.qubit_mapping);
        return;
    }
    for (const auto& gate : output) {
        const auto q = gate.qubits();
        ASSERT_LE(q.size(), 2u);
        if (q.size() == 2) {
            ASSERT_TRUE(routing_checks::coupled(chip.topology, q[0], q[1]));
        }
    }
    ASSERT_TRUE(routing_checks::is_bijection_onto_nodes(routed.qubit_mapping, chip.topology));
    const auto start = routing_checks::completed_layout(initial, routing_checks::qubits_of(input), chip.topology);
    EXPECT_TRUE(transpiler_test::equal_up_to_permutations(transpiler_test::dense_unitary(output, n),
                                                          transpiler_test::dense_unitary(input, n), as_vector(start, n),
                                                          as_vector(routed.qubit_mapping, n), 1e-8));
}

const std::vector<Chip>& chips() {
    static const std::vector<Chip> list{
        {"line 5", transpiler_test::line(5), true},
        {"ring 6", transpiler_test::ring(6), true},
        {"grid 2x3", transpiler_test::grid(2, 3), true},
        {"grid 2x4", transpiler_test::grid(2, 4), true},
        {"heavy hex 127", transpiler_test::heavy_hex_127(), false},
    };
    return list;
}

}  // namespace

// Every path of the pass with every heuristic; the trials are checked one at a time through the seam, then
// racing, so the properties hold whichever trial wins.
TEST(routing_pass, random_circuits_on_every_path) {
    std::uint64_t seed = 100;
    for (const auto& chip : chips()) {
        const std::size_t n = chip.topology.nodes.size();
        const std::size_t qubits = chip.simulate ? n : 60;
        const std::size_t gates = chip.simulate ? 30 : 400;
        for (const std::string heuristic : {"basic", "lookahead", "decay"}) {
            const auto param = parameter(chip.topology, heuristic);
            for (int round = 0; round < (chip.simulate ? 1 : 2); ++round) {
                ++seed;
                for (int path = 0; path < 4; ++path) {
                    // Only where the start placement is known can SWAP gates of the circuit itself be told apart
                    // from the router's: a given mapping on a chip the simulator covers.
                    const auto input = random_input(seed, qubits, gates, chip.simulate && path == 2);
                    std::set<std::size_t> used;
                    for (const auto& gate : input) {
                        for (auto q : gate.qubits()) used.insert(q);
                    }
                    const std::vector<std::size_t> ordered(used.begin(), used.end());
                    SCOPED_TRACE(chip.name + " " + heuristic + " round " + std::to_string(round) + " path " +
                                 std::to_string(path));
                    DAGQCircuit dag = dag_of(input);
                    routing_checks::Layout initial;
                    if (path == 2) {
                        // A given mapping: a shuffled placement, from which the one run starts.
                        std::vector<int> nodes(chip.topology.node_list.begin(), chip.topology.node_list.end());
                        std::mt19937 generator(static_cast<std::uint32_t>(seed));
                        std::shuffle(nodes.begin(), nodes.end(), generator);
                        routing_checks::Layout initial;
                        for (std::size_t k = 0; k < ordered.size(); ++k) {
                            initial[static_cast<int>(ordered[k])] = nodes[k];
                        }
                        dag.qubit_mapping = initial;
                        RoutingPass("default", 1).run_on_dag(dag, param);
                        expect_equivalent(input, dag, chip, initial);
                        if (!chip.simulate) {
                            EXPECT_EQ(routing_checks::initial_from_final(dag.get_gates(), dag.qubit_mapping),
                                      routing_checks::completed_layout(initial, used, chip.topology));
                        }
                    } else {
                        // One trial alone (0, 1), or both racing (3). The forward and backward runs move the
                        // trial's layout before the routed gates start, so the check reads the start placement
                        // back from the final layout through the SWAPs.
                        pass_for_trial(path == 3 ? -1 : path).run_on_dag(dag, param);
                        expect_equivalent(input, dag, chip,
                                          routing_checks::initial_from_final(dag.get_gates(), dag.qubit_mapping));
                    }
                }
            }
        }
    }
}

// A layout found by the layout pass is only translated, and the result still equals the input.
TEST(routing_pass, layout_pass_then_routing) {
    const auto topology = transpiler_test::line(5);
    const std::vector<QGate> input{make_gate_h(3),       make_gate_cnot(3, 1), make_gate_rz(1, 0.3), make_gate_cz(1, 4),
                                   make_gate_cnot(4, 0), make_gate_ry(2, 0.7), make_gate_cnot(2, 0)};
    DAGQCircuit dag = dag_of(input);
    const auto param = parameter(topology);
    LayoutPass("default", 1).run_on_dag(dag, param);
    ASSERT_TRUE(dag.has_layout);
    const auto layout = dag.qubit_mapping;
    RoutingPass("default", 1).run_on_dag(dag, param);
    EXPECT_EQ(dag.qubit_mapping, layout);
    EXPECT_EQ(dag.get_gates().size(), input.size());
    expect_equivalent(input, dag, Chip{"line 5", topology, true}, layout);
}

// A topology routing cannot use is named, member and value, before anything is routed, whether the DAG has a
// mapping (one run) or not (the trials); the DAG stays as it was.
TEST(routing_pass, malformed_topologies_are_named_before_routing) {
    struct Case {
        std::string name;
        TopologyGraph topology;
        std::string message;
    };
    auto negative = transpiler_test::line(4);
    negative.distances[0][3] = -5;
    auto off_diagonal = transpiler_test::line(4);
    off_diagonal.distances[2][2] = 7;
    const std::vector<Case> cases{
        {"edge list only", TopologyGraph({{0, 1}, {1, 2}, {2, 3}}),
         "Routing topology: the members adjacency, distances and node_list are empty; make_topology fills them "
         "from the couplings"},
        {"negative distance", negative, "Routing topology: the distance from node 0 to node 3 is -5, below 0"},
        {"node away from itself", off_diagonal, "Routing topology: the distance from node 2 to itself is 7, not 0"},
    };
    const std::vector<QGate> gates{make_gate_cnot(0, 3), make_gate_h(1), make_gate_cz(1, 2)};
    for (const auto& c : cases) {
        for (const std::unordered_map<int, int>& mapping :
             {std::unordered_map<int, int>{}, std::unordered_map<int, int>{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}) {
            SCOPED_TRACE(c.name + (mapping.empty() ? ", trials" : ", one run from a mapping"));
            DAGQCircuit dag = dag_of(gates);
            dag.qubit_mapping = mapping;
            EXPECT_EQ(error_of([&] { RoutingPass("default", 1).run_on_dag(dag, parameter(c.topology)); }), c.message);
            EXPECT_EQ(describe(dag.get_gates()), describe(gates));
            EXPECT_EQ(dag.qubit_mapping, mapping);
        }
    }
}

// Uncoupled nodes may be given any distance from 2 up to the largest int (the routing utilities' "no path"):
// the scores add such distances up without overflowing, on the trials' threads as well, and the routing
// stays correct.
TEST(routing_pass, huge_distances_do_not_overflow_the_scores) {
    for (const std::int32_t far : {2000000000, 2147483647}) {
        TopologyGraph topology = transpiler_test::grid(2, 4);
        for (auto& row : topology.distances) {
            for (auto& entry : row) {
                if (entry >= 2) entry = far;
            }
        }
        const Chip chip{"grid 2x4, far " + std::to_string(far), topology, true};
        std::uint64_t seed = 500;
        for (const std::string heuristic : {"basic", "lookahead", "decay"}) {
            for (int path = 0; path < 2; ++path) {
                SCOPED_TRACE(chip.name + " " + heuristic + (path == 0 ? ", trials" : ", one run from a mapping"));
                const auto input = random_input(++seed, 8, 40, false);
                DAGQCircuit dag = dag_of(input);
                const auto param = parameter(topology, heuristic);
                if (path == 0) {
                    RoutingPass("default", 1).run_on_dag(dag, param);
                    expect_equivalent(input, dag, chip,
                                      routing_checks::initial_from_final(dag.get_gates(), dag.qubit_mapping));
                } else {
                    routing_checks::Layout initial;
                    for (int q = 0; q < 8; ++q) initial[q] = 7 - q;
                    dag.qubit_mapping = initial;
                    RoutingPass("default", 1).run_on_dag(dag, param);
                    expect_equivalent(input, dag, chip, initial);
                }
            }
        }
    }
}
