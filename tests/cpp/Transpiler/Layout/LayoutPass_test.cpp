/*
 * Runs LayoutPass on small DAGs and checks the qubit_mapping and has_layout it leaves behind,
 * using topologies built by Topologies.h helpers and make_topology. An empty expected mapping
 * means no layout is set, and no case may change the gate count. Further tests cover a mapping
 * already present, an empty topology, and node 2048, where the pass throws out_of_range from a
 * bitset and leaves the DAG as it was.
 */
#include "Transpiler/Layout/LayoutPass.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Topologies.h"
#include "TranspilerTestInputs.h"

using namespace Zelqor3;
using transpiler_test::dag_of;
using transpiler_test::parameter;

TEST(layout_pass, layouts) {
    struct Case {
        std::string name;
        std::vector<QGate> gates;
        TopologyGraph topology;
        std::unordered_map<int, int> mapping;
    };
    // A triangle cannot embed on a line, and one-qubit-only circuits or surplus qubits also leave
    // the mapping empty. In the star case the hub, qubit 4, lands on grid node 4 with its partners
    // on 1, 3, 5 and 7.
    const std::vector<Case> cases{
        {"path on a line",
         {make_gate_cnot(0, 1), make_gate_cnot(1, 2)},
         transpiler_test::line(3),
         {{0, 0}, {1, 1}, {2, 2}}},
        {"triangle on a line",
         {make_gate_cnot(0, 1), make_gate_cnot(1, 2), make_gate_cz(2, 0)},
         transpiler_test::line(3),
         {}},
        // Qubit 1 carries no gate but still gets a node of its own.
        {"index without gates", {make_gate_cnot(0, 2)}, transpiler_test::line(3), {{0, 0}, {1, 2}, {2, 1}}},
        // Node numbers with gaps (a chip with disabled qubits): a number that is no node takes no qubit, not
        // even one without gates.
        {"an idle qubit passes over a gap in the node numbers",
         {make_gate_cnot(0, 1), make_gate_h(2)},
         make_topology({{0, 1}, {3, 4}}),
         {{0, 0}, {1, 1}, {2, 3}}},
        {"an idle qubit on the node after a disabled one",
         {make_gate_cnot(0, 1), make_gate_h(2)},
         make_topology({{0, 1}, {1, 3}}),
         {{0, 0}, {1, 1}, {2, 3}}},
        {"more qubits than nodes",
         {make_gate_cnot(0, 1), make_gate_h(2), make_gate_cnot(1, 3)},
         make_topology({{0, 1}, {1, 3}}),
         {}},
        {"one-qubit gates only", {make_gate_h(0), make_gate_x(1)}, transpiler_test::line(3), {}},
        {"more qubits than adjacency lists",
         {make_gate_cnot(0, 1), make_gate_cnot(2, 3)},
         transpiler_test::line(3),
         {}},
        {"star on a grid",
         {make_gate_cnot(4, 0), make_gate_cnot(4, 1), make_gate_cnot(4, 2), make_gate_cnot(4, 3)},
         transpiler_test::grid(3, 3),
         {{0, 1}, {1, 3}, {2, 5}, {3, 7}, {4, 4}}},
    };
    // Each case starts from a fresh DAG. has_layout must be true exactly when a non-empty mapping
    // is expected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAGQCircuit dag = dag_of(c.gates);
        LayoutPass("default", 1).run_on_dag(dag, parameter(c.topology));
        EXPECT_EQ(dag.qubit_mapping, c.mapping);
        EXPECT_EQ(dag.has_layout, !c.mapping.empty());
        EXPECT_EQ(dag.get_gates().size(), c.gates.size());
    }
}

TEST(layout_pass, existing_mapping_and_empty_topology_are_left_alone) {
    DAGQCircuit mapped = dag_of({make_gate_cnot(0, 1)});
    // A mapping set beforehand is kept unchanged, and has_layout stays false.
    mapped.qubit_mapping = {{0, 2}, {1, 0}};
    LayoutPass("default", 1).run_on_dag(mapped, parameter(transpiler_test::line(3)));
    EXPECT_EQ(mapped.qubit_mapping, (std::unordered_map<int, int>{{0, 2}, {1, 0}}));
    EXPECT_FALSE(mapped.has_layout);

    DAGQCircuit unplaced = dag_of({make_gate_cnot(0, 1)});
    // An empty TopologyGraph produces no mapping and no layout.
    LayoutPass("default", 1).run_on_dag(unplaced, parameter(TopologyGraph{}));
    EXPECT_TRUE(unplaced.qubit_mapping.empty());
    EXPECT_FALSE(unplaced.has_layout);
}

TEST(layout_pass, node_2048_cannot_be_taken) {
    DAGQCircuit dag = dag_of({make_gate_cnot(0, 1)});
    try {
        // Node 2048 is past the bitset range. The pass must surface std::out_of_range with this
        // message and store nothing.
        LayoutPass("default", 1).run_on_dag(dag, parameter(make_topology({{2047, 2048}})));
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_EQ(std::string(error.what()), "invalid bitset position");
    }
    EXPECT_TRUE(dag.qubit_mapping.empty());
    EXPECT_FALSE(dag.has_layout);
    // Below the limit the same shape is found.
    DAGQCircuit below = dag_of({make_gate_cnot(0, 1)});
    // Nodes 2046 and 2047 are still accepted, and the two qubits land on them in order.
    LayoutPass("default", 1).run_on_dag(below, parameter(make_topology({{2046, 2047}})));
    EXPECT_EQ(below.qubit_mapping, (std::unordered_map<int, int>{{0, 2046}, {1, 2047}}));
}
