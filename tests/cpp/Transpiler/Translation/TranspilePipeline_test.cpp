// The passes in their usual order (init, layout, routing, build, optimisation, translation) on random
// circuits, small chips, a large chip with disabled qubits and every usual basis: only basis gates come out,
// every gate sits on the chip's nodes and every two-qubit gate on a coupled pair, and the result equals the
// input up to the qubit placements before and after routing.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "DenseSimulator.h"
#include "PermutationEquivalence.h"
#include "RandomCircuits.h"
#include "Topologies.h"
#include "Transpiler/DefaultPasses.h"
#include "TranspilerTestInputs.h"

namespace {

using namespace Zelqor3;

struct Chip {
    const char* name;
    TopologyGraph topology;
};

// Chips of eight nodes, so that the dense check of a whole routed circuit stays quick.
std::vector<Chip> chips() {
    // A heavy-hex piece: a row of five with a bridge qubit of degree two down to a row of two.
    return {{"line of 8", transpiler_test::line(8)},
            {"2x4 grid", transpiler_test::grid(2, 4)},
            {"heavy-hex piece of 8", make_topology({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {2, 5}, {5, 6}, {6, 7}})}};
}

bool coupled(const TopologyGraph& t, std::size_t a, std::size_t b) {
    return a < t.adjacency.size() &&
           std::find(t.adjacency[a].begin(), t.adjacency[a].end(), static_cast<int>(b)) != t.adjacency[a].end();
}

std::vector<int> layout_vector(const std::unordered_map<int, int>& mapping, std::size_t nodes) {
    std::vector<int> partial;
    for (int logical = 0; mapping.count(logical) != 0; ++logical) partial.push_back(mapping.at(logical));
    return transpiler_test::complete_layout(partial, nodes);
}

TEST(transpile_pipeline, random_circuits_on_small_chips_for_every_basis) {
    const std::vector<std::vector<int>> bases = {{CZ, RZ, X1}, {CNOT, U3}, {CNOT, RX, RY, RZ}, {CP, U3}};
    transpiler_test::RandomCircuitOptions options;
    options.control_share = 0.15;
    options.dagger_share = 0.2;
    options.oracle_share = 0.05;
    std::uint64_t seed = 0;
    for (const Chip& chip : chips()) {
        const std::size_t nodes = chip.topology.nodes.size();
        for (std::size_t b = 0; b < bases.size(); ++b) {
            // each level meets every chip and every basis across the table
            {
                ++seed;
                const int level = static_cast<int>(seed % 3);
                const std::size_t qubits = 3 + seed % 6;  // 3 to 8, on chips of 8 nodes
                SCOPED_TRACE(std::string(chip.name) + ", basis " + std::to_string(b) + ", level " +
                             std::to_string(level) + ", " + std::to_string(qubits) + " qubits");
                QCircuit circuit = transpiler_test::random_circuit(seed, qubits, 16, options);
                circuit.append_gate(make_gate_x(seed % qubits).control({(seed + 1) % qubits, (seed + 2) % qubits}));

                TranspilationParameter param;
                param.topology = chip.topology;
                param.routing_heuristic = seed % 2 ? "decay" : "lookahead";
                param.optimization_level = level;
                param.basic_gates = bases[b];

                DAGQCircuit dag = default_init_pass().operate(circuit, param);
                default_layout_pass().run_on_dag(dag, param);
                const bool placed = dag.has_layout;
                const std::unordered_map<int, int> initial = dag.qubit_mapping;
                default_routing_pass().run_on_dag(dag, param);
                const std::unordered_map<int, int> final_mapping = dag.qubit_mapping;
                dag.build();
                default_post_optimization_pass().run_on_dag(dag, param);
                default_translation_pass().run_on_dag(dag, param);

                const std::vector<QGate> out = dag.get_gates();
                for (const QGate& g : out) {
                    const int t = g.gate_type();
                    EXPECT_TRUE(std::count(bases[b].begin(), bases[b].end(), t) == 1 || t == BARRIER || t == Measure)
                        << t;
                    if (g.qubits_num() == 2 && t != BARRIER) {
                        const std::vector<std::size_t> q = g.qubits();
                        EXPECT_TRUE(coupled(chip.topology, q[0], q[1])) << q[0] << "-" << q[1];
                    }
                }
                const Eigen::MatrixXcd routed = transpiler_test::dense_unitary(out, nodes);
                const Eigen::MatrixXcd input = transpiler_test::dense_unitary(circuit, nodes);
                const std::vector<int> final_layout = layout_vector(final_mapping, nodes);
                if (placed) {
                    EXPECT_TRUE(transpiler_test::equal_up_to_permutations(routed, input, layout_vector(initial, nodes),
                                                                          final_layout, 1e-7));
                } else {
                    // the racing trials pick their own start: any initial placement will do
                    const Eigen::MatrixXcd start =
                        routed.adjoint() * transpiler_test::layout_permutation(final_layout) * input;
                    EXPECT_TRUE(transpiler_test::is_permutation_up_to_phase(start, 1e-7));
                }
            }
        }
    }
}

// The chip with some of its qubits disabled: every coupling of a disabled qubit dropped, the node numbers
// kept, so the numbers have gaps.
TopologyGraph without_nodes(const TopologyGraph& chip, const std::set<int>& disabled) {
    std::vector<std::pair<int, int>> couplings;
    for (const auto& edge : chip.edges) {
        if (disabled.count(edge[0]) == 0 && disabled.count(edge[1]) == 0) couplings.emplace_back(edge[0], edge[1]);
    }
    return make_topology(couplings);
}

struct PipelineRun {
    std::vector<QGate> out;
    bool placed = false;
    std::unordered_map<int, int> initial;
    std::unordered_map<int, int> final_mapping;
};

PipelineRun run_pipeline(const QCircuit& circuit, const TranspilationParameter& param) {
    PipelineRun run;
    DAGQCircuit dag = default_init_pass().operate(circuit, param);
    default_layout_pass().run_on_dag(dag, param);
    run.placed = dag.has_layout;
    run.initial = dag.qubit_mapping;
    default_routing_pass().run_on_dag(dag, param);
    run.final_mapping = dag.qubit_mapping;
    dag.build();
    default_post_optimization_pass().run_on_dag(dag, param);
    default_translation_pass().run_on_dag(dag, param);
    run.out = dag.get_gates();
    return run;
}

// Checks one run on a chip of any size: only the chip's nodes and coupled pairs, only basis gates, and the
// unitary kept up to the placements, simulated on the nodes the run touches (numbered compactly, in order).
void expect_sound_run(const PipelineRun& run, const QCircuit& circuit, std::size_t circuit_qubits,
                      const TopologyGraph& chip, const std::vector<int>& basis) {
    std::set<int> touched;
    bool on_nodes = true;
    for (const QGate& g : run.out) {
        const int t = g.gate_type();
        EXPECT_TRUE(std::count(basis.begin(), basis.end(), t) == 1 || t == BARRIER || t == Measure) << t;
        for (std::size_t q : g.qubits()) {
            const bool node = chip.nodes.count(static_cast<int>(q)) == 1;
            EXPECT_TRUE(node) << g.m_name << " on " << q << ", which is no node";
            on_nodes = on_nodes && node;
            touched.insert(static_cast<int>(q));
        }
        if (g.qubits_num() == 2 && t != BARRIER) {
            const std::vector<std::size_t> q = g.qubits();
            EXPECT_TRUE(coupled(chip, q[0], q[1])) << q[0] << "-" << q[1];
        }
    }
    for (const auto* mapping : {&run.initial, &run.final_mapping}) {
        for (const auto& [logical, node] : *mapping) {
            const bool is_node = chip.nodes.count(node) == 1;
            EXPECT_TRUE(is_node) << "qubit " << logical << " on " << node << ", which is no node";
            on_nodes = on_nodes && is_node;
        }
    }
    if (!on_nodes) return;

    for (std::size_t l = 0; l < circuit_qubits; ++l) {
        ASSERT_EQ(run.final_mapping.count(static_cast<int>(l)), 1u) << "qubit " << l << " has no final node";
        touched.insert(run.final_mapping.at(static_cast<int>(l)));
        if (run.placed) touched.insert(run.initial.at(static_cast<int>(l)));
    }
    // The dense check is 2^n x 2^n: keep the chip's far side out of it.
    ASSERT_LE(touched.size(), 10u);
    const std::size_t n = touched.size();
    std::map<int, int> compact;
    for (int node : touched) compact.emplace(node, static_cast<int>(compact.size()));
    std::vector<QGate> relabelled = run.out;
    for (QGate& g : relabelled) {
        for (auto& q : g.m_target_qubits) q = static_cast<std::size_t>(compact.at(static_cast<int>(q)));
        for (auto& q : g.m_control_qubits) q = static_cast<std::size_t>(compact.at(static_cast<int>(q)));
    }
    const auto layout_of = [&](const std::unordered_map<int, int>& mapping) {
        std::vector<int> partial;
        for (std::size_t l = 0; l < circuit_qubits; ++l) partial.push_back(compact.at(mapping.at(static_cast<int>(l))));
        return transpiler_test::complete_layout(partial, n);
    };
    const Eigen::MatrixXcd routed = transpiler_test::dense_unitary(relabelled, n);
    const Eigen::MatrixXcd input = transpiler_test::dense_unitary(circuit, n);
    if (run.placed) {
        EXPECT_TRUE(transpiler_test::equal_up_to_permutations(routed, input, layout_of(run.initial),
                                                              layout_of(run.final_mapping), 1e-7));
    } else {
        const Eigen::MatrixXcd start =
            routed.adjoint() * transpiler_test::layout_permutation(layout_of(run.final_mapping)) * input;
        EXPECT_TRUE(transpiler_test::is_permutation_up_to_phase(start, 1e-7));
    }
}

// A chip with disabled qubits is an ordinary input: the 127-node heavy hex without five of its qubits (the
// first one, 0, among them), through layout, routing, optimisation and translation.
TEST(transpile_pipeline, heavy_hex_chip_with_disabled_qubits) {
    const std::set<int> disabled{0, 13, 16, 60, 126};
    const TopologyGraph chip = without_nodes(transpiler_test::heavy_hex_127(), disabled);
    ASSERT_EQ(chip.nodes.size(), 127u - disabled.size());
    for (int node : disabled) ASSERT_EQ(chip.nodes.count(node), 0u) << node;
    for (int node : chip.nodes) ASSERT_LT(chip.distances[1][node], kUnreachableDistance) << node;

    struct Case {
        std::string name;
        std::vector<QGate> gates;
        bool placed;
    };
    const QGate rx = QGateImplementation::implement(RX, {4}, {}, {0.7});
    std::vector<Case> cases{
        // The star's centre needs three couplings (node 4 is the first with three): the idle qubit takes the
        // lowest number left, which is the disabled 0.
        {"star and an idle qubit",
         {make_gate_cnot(0, 1), make_gate_cnot(0, 2), make_gate_cz(3, 0), make_gate_h(4), rx},
         true},
        {"path and idle qubits",
         {make_gate_cnot(0, 1), make_gate_h(2), make_gate_cnot(1, 3), make_gate_t(4), make_gate_cnot(3, 1)},
         true},
        {"triangle, routed", {make_gate_cz(0, 1), make_gate_cz(1, 2), make_gate_cz(2, 0), make_gate_h(3)}, false},
    };
    transpiler_test::RandomCircuitOptions options;
    options.control_share = 0.1;
    options.dagger_share = 0.2;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        const std::vector<QGate> gates = transpiler_test::random_gates(seed, 3 + seed % 3, 10, options);
        cases.push_back({"random " + std::to_string(seed), gates, seed % 2 == 0});
    }

    const std::vector<std::vector<int>> bases = {{CZ, RZ, X1}, {CNOT, U3}, {CNOT, RX, RY, RZ}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const int level = static_cast<int>(i % 3);
        SCOPED_TRACE(c.name + ", level " + std::to_string(level));
        const QCircuit circuit = transpiler_test::circuit_of(c.gates);
        TranspilationParameter param;
        param.topology = chip;
        param.routing_heuristic = i % 2 ? "decay" : "lookahead";
        param.optimization_level = level;
        param.basic_gates = bases[i % bases.size()];
        const PipelineRun run = run_pipeline(circuit, param);
        if (c.name.rfind("random", 0) != 0) {
            EXPECT_EQ(run.placed, c.placed);
        }
        std::size_t qubits = 0;
        for (const QGate& g : c.gates)
            for (std::size_t q : g.qubits()) qubits = std::max(qubits, q + 1);
        expect_sound_run(run, circuit, qubits, chip, param.basic_gates);
    }
}

// A circuit with more qubits than the chip has nodes finds no layout, and the routing pass refuses it.
TEST(transpile_pipeline, more_qubits_than_nodes_is_refused) {
    TranspilationParameter param;
    param.topology = make_topology({{0, 1}, {1, 3}});
    param.basic_gates = {CNOT, U3};
    const QCircuit circuit = transpiler_test::circuit_of({make_gate_cnot(0, 1), make_gate_h(2), make_gate_cnot(1, 3)});
    DAGQCircuit dag = default_init_pass().operate(circuit, param);
    default_layout_pass().run_on_dag(dag, param);
    EXPECT_FALSE(dag.has_layout);
    EXPECT_TRUE(dag.qubit_mapping.empty());
    try {
        default_routing_pass().run_on_dag(dag, param);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Your circuit contains 4 qubits that exceed the topology's range 3");
    }
}

}  // namespace
