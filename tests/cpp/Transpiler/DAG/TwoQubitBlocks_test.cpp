/*
 * Tests collect_2q_blocks and DAGQCircuit::find_gate_runs on DAGs built from gate lists. Table
 * cases fix each block's vertex ids in block order and its two qubits, and each run's vertex ids.
 * A randomized test checks that blocks are disjoint, confined to their two qubits, convex and
 * cover every two-qubit gate, with convexity judged by a successor walk. Two refusal tests cover
 * an edge into a three-qubit gate and edges left stale by a batched removal.
 */
#include "Transpiler/DAG/TwoQubitBlocks.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "RandomCircuits.h"
#include "TranspilerTestInputs.h"

namespace {

using namespace Zelqor3;
using transpiler_test::built;
using transpiler_test::gate_of;
using Ids = std::vector<std::uint64_t>;

TEST(collect_2q_blocks, cases) {
    struct Case {
        std::string name;
        std::vector<QGate> gates;
        std::vector<Ids> blocks;
        std::vector<Ids> qubits;
    };
    // Block ids come in block order, not sorted; for example, in the second case X(1) and H(0)
    // come before the CNOT and Z(0) after it.
    const std::vector<Case> cases = {
        {"no two-qubit gate", {make_gate_h(0), make_gate_x(1), make_gate_t(0)}, {}, {}},
        {"leading gates in predecessor order, reversed",
         {make_gate_h(0), make_gate_x(1), make_gate_cnot(0, 1), gate_of(Z, {0})},
         {{1, 0, 2, 3}},
         {{0, 1}}},
        {"a two-qubit gate straight after the seed joins",
         {make_gate_cnot(0, 1), make_gate_cz(0, 1)},
         {{0, 1}},
         {{0, 1}}},
        {"a two-qubit gate joins through a one-qubit gate",
         {make_gate_cnot(0, 1), make_gate_h(0), make_gate_cz(0, 1)},
         {{0, 1, 2}},
         {{0, 1}}},
        {"another pair starts its own block",
         {make_gate_cnot(0, 1), make_gate_cnot(1, 2)},
         {{0}, {1}},
         {{0, 1}, {1, 2}}},
        {"a mark cuts the leading gates off",
         {make_gate_h(0), gate_of(Measure, {0}), make_gate_cnot(0, 1)},
         {{2}},
         {{0, 1}}},
        {"qubits in control-first order", {make_gate_h(1), gate_of(X, {1}, {0})}, {{0, 1}}, {{0, 1}}},
        {"the seed's qubit order is kept", {make_gate_cnot(3, 1), make_gate_x(3)}, {{0, 1}}, {{3, 1}}},
        {"a wide gate stays outside",
         {make_gate_cnot(0, 1), gate_of(TOFFOLI, {0, 1, 2}), make_gate_cnot(0, 1)},
         {{0}, {2}},
         {{0, 1}, {0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DAGQCircuit dag = built(c.gates);
        // Each block carries vertex_ids and qubits, both compared below.
        const auto blocks = collect_2q_blocks(dag);
        std::vector<Ids> ids, qubits;
        for (const auto& b : blocks) {
            ids.push_back(b.vertex_ids);
            qubits.push_back(b.qubits);
        }
        EXPECT_EQ(ids, c.blocks);
        EXPECT_EQ(qubits, c.qubits);
    }
}

TEST(collect_2q_blocks, refuses_an_edge_into_a_wide_gate) {
    DAGQCircuit dag = built({make_gate_cnot(0, 1), gate_of(TOFFOLI, {0, 1, 2})});
    // build would not link the CNOT to the TOFFOLI, so the edge is added by hand to reach the
    // refusal.
    DAGQCircuit::add_edge(*dag.vertex_index[0], *dag.vertex_index[1]);
    try {
        collect_2q_blocks(dag);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "collect_2q_blocks not support more then 2q gate.");
    }
}

TEST(collect_2q_blocks, refuses_stale_edges) {
    DAGQCircuit dag = built({make_gate_h(0), make_gate_cnot(0, 1), make_gate_x(0), make_gate_cz(0, 1)});
    dag.remove_vertexs_need_build({2});
    try {
        collect_2q_blocks(dag);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(),
                     "collect_2q_blocks: the DAG's edges are out of date (vertices were removed or inserted since they "
                     "were built); "
                     "run DAGQCircuit::build first");
    }
    dag.build();
    // After a build the CNOT's block is H(0), CNOT and CZ, since the removed X(0) no longer stands
    // between them.
    ASSERT_EQ(collect_2q_blocks(dag).size(), 1u);
    EXPECT_EQ(collect_2q_blocks(dag)[0].vertex_ids, (Ids{0, 1, 3}));
}

// No path leaves a block and comes back into it.
bool convex(const DAGQCircuit& dag, const Ids& block) {
    const std::set<std::uint64_t> inside(block.begin(), block.end());
    std::set<std::uint64_t> outside_reached;
    std::vector<std::uint64_t> stack;
    for (std::uint64_t id : block)
        for (std::uint64_t s : dag.successor_ids(id))
            if (!inside.count(s) && outside_reached.insert(s).second) stack.push_back(s);
    while (!stack.empty()) {
        const std::uint64_t at = stack.back();
        stack.pop_back();
        for (std::uint64_t s : dag.successor_ids(at)) {
            if (inside.count(s)) return false;
            if (outside_reached.insert(s).second) stack.push_back(s);
        }
    }
    // The walk ended without reaching the block again.
    return true;
}

TEST(collect_2q_blocks, blocks_are_disjoint_convex_and_cover_every_two_qubit_gate) {
    transpiler_test::RandomCircuitOptions options;
    options.control_share = 0.1;
    // A few TOFFOLIs make sure blocks also stop at three-qubit gates.
    options.toffoli_share = 0.03;
    options.two_qubit_share = 0.35;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE(seed);
        // The qubit count cycles through 2 to 5 with the seed, with 60 gates each.
        const DAGQCircuit dag = built(transpiler_test::random_gates(seed, 2 + seed % 4, 60, options));
        std::set<std::uint64_t> taken;
        for (const auto& block : collect_2q_blocks(dag)) {
            ASSERT_FALSE(block.vertex_ids.empty());
            for (std::uint64_t id : block.vertex_ids) {
                EXPECT_TRUE(taken.insert(id).second) << "vertex " << id << " in two blocks";
                // Every qubit a block's vertex acts on must be one of the block's two.
                for (std::size_t q : dag.vertex_index[id]->gate.qubits())
                    EXPECT_TRUE(q == block.qubits[0] || q == block.qubits[1]) << "vertex " << id;
            }
            EXPECT_TRUE(convex(dag, block.vertex_ids));
        }
        // Coverage: each two-qubit gate must land in some block.
        for (const DAGVertex& v : dag.vertices)
            if (v.gate.qubits_num() == 2) {
                EXPECT_TRUE(taken.count(v.id)) << "vertex " << v.id << " in no block";
            }
    }
}

TEST(find_gate_runs, cases) {
    struct Case {
        std::string name;
        std::vector<QGate> gates;
        std::vector<std::vector<int>> runs;
    };
    // In the third case, CNOT 0 has two successors, 1 over qubit 0 and 2 over qubit 1, so its run
    // stops; CNOT 1 leads only to 2, which joins it.
    const std::vector<Case> cases = {
        {"three in a row", {make_gate_cnot(0, 1), make_gate_cnot(0, 1), make_gate_cnot(0, 1)}, {{0, 1, 2}}},
        {"a gate between", {make_gate_cnot(0, 1), make_gate_h(1), make_gate_cnot(0, 1)}, {{0}, {2}}},
        {"two qubits leading to two gates end the run",
         {make_gate_cnot(0, 1), make_gate_cnot(0, 2), make_gate_cnot(1, 2)},
         {{0}, {1, 2}}},
        {"another type ends the run", {make_gate_cnot(0, 1), make_gate_cz(0, 1), make_gate_cnot(0, 1)}, {{0}, {2}}},
        {"a run walks to a reversed CNOT", {make_gate_cnot(0, 1), make_gate_cnot(1, 0)}, {{0, 1}}},
        {"none", {make_gate_h(0)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(built(c.gates).find_gate_runs({CNOT}), c.runs);
    }
    // With both types in the set, a CNOT followed by a CZ forms one run, unlike "another type ends
    // the run" with CNOT alone.
    EXPECT_EQ(built({make_gate_cnot(0, 1), make_gate_cz(0, 1)}).find_gate_runs({CNOT, CZ}),
              (std::vector<std::vector<int>>{{0, 1}}));
}

}  // namespace
