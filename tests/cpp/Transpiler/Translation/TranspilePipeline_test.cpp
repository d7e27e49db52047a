// The passes in their usual order (init, layout, routing, build, optimisation, translation) on random
// circuits, small chips and every usual basis: only basis gates come out, every two-qubit gate sits on a
// coupled pair, and the result equals the input up to the qubit placements before and after routing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "DenseSimulator.h"
#include "PermutationEquivalence.h"
#include "RandomCircuits.h"
#include "Topologies.h"
#include "Transpiler/DefaultPasses.h"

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

}  // namespace
