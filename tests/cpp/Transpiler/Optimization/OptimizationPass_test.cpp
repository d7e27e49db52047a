/*
 * Tests OptimizationPass on DAGQCircuit at every optimization level. Level 0 returns the DAG
 * unchanged, and any level other than 0, 1 or 2 throws. Level 1 cancels CNOT pairs and merges runs
 * of one-qubit gates into U4 gates. Level 2 collects two-qubit blocks and resynthesizes them, with
 * the work split over worker slices. The pass named "pre" works on the edges it is given, while
 * "post" builds the edges itself. Each case checks the DAG invariants and the resulting gate shape
 * or unitary, and checks that a failing or stale input leaves the DAG as it was.
 */
#include "Transpiler/Optimization/OptimizationPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../DAG/DAGInvariants.h"
#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "DenseSimulator.h"
#include "RandomCircuits.h"
#include "Transpiler/Optimization/BlockResynthesis.h"
#include "TranspilerTestInputs.h"
#include "UnitaryChecks.h"

namespace {

using namespace Zelqor3;
using transpiler_test::built;
using transpiler_test::dense_unitary;
using transpiler_test::equal_exactly;
using transpiler_test::equal_up_to_phase;
using transpiler_test::expect_dag_invariants;

// Builds a gate with no control qubits, for types that GateFactory has no helper for here, such as
// Measure, BARRIER, CP, RZZ or a CNOT with a single qubit; angles default to none.
QGate gate_of(int type, std::vector<std::size_t> targets, std::vector<double> angles = {}) {
    return QGate(type, std::move(targets), std::vector<std::size_t>{}, angles);
}

// Every other field of the parameter keeps its default, so each test varies only the level.
TranspilationParameter level(int optimization_level) {
    TranspilationParameter param;
    param.optimization_level = optimization_level;
    return param;
}

// Lists each vertex's gate type and qubits in vertex order, ignoring angles and matrices, so that
// results compare by structure alone.
std::vector<std::pair<int, std::vector<std::size_t>>> shape(const DAGQCircuit& dag) {
    std::vector<std::pair<int, std::vector<std::size_t>>> out;
    for (const DAGVertex& v : dag.vertices) out.emplace_back(v.gate.m_gate_type, v.gate.qubits());
    return out;
}

// Counts each edge from both ends, once in its source's successors and once in its target's
// predecessors, so a result of 0 means the DAG holds no edges at all.
std::size_t edge_count(const DAGQCircuit& dag) {
    std::size_t n = 0;
    for (const DAGVertex& v : dag.vertices) n += v.successors.size() + v.predecessors.size();
    return n;
}

// Shared pass instances; only the name "pre" sets the pass's pre flag, so these two differ in
// whether they build the DAG's edges themselves.
const OptimizationPass post("post", 1);
const OptimizationPass pre("pre", 1);

// Level 0 returns at once; levels 3 and -1 throw before touching anything, so all three must leave
// the same four vertices.
TEST(optimization_pass, level_zero_and_unknown_levels_change_nothing) {
    for (int lvl : {0, 3, -1}) {
        SCOPED_TRACE(lvl);
        DAGQCircuit dag = built({make_gate_h(0), make_gate_h(0), make_gate_cnot(0, 1), make_gate_cnot(0, 1)});
        // Materialising the circuit clears the dirty flag, so the later check shows that the pass
        // did not mark the circuit stale.
        dag.get_circuit();
        if (lvl == 0) {
            post.run_on_dag(dag, level(lvl));
        } else {
            try {
                post.run_on_dag(dag, level(lvl));
                FAIL() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "optimization_level only supports 0,1,2");
            }
        }
        expect_dag_invariants(dag);
        EXPECT_EQ(dag.vertices.size(), 4u);
        // The four gates have three edges, H to H, H to CNOT and CNOT to CNOT, and each is counted
        // from both ends, which gives 6.
        EXPECT_EQ(edge_count(dag), 6u);
        EXPECT_FALSE(dag.circuit_dirty());
    }
}

TEST(optimization_pass, level_one_cases) {
    // Reference unitaries from the dense simulator; ts is S followed by T on one qubit, the
    // product that a merged S, T run must equal.
    const Eigen::Matrix2cd h = dense_unitary(std::vector<QGate>{make_gate_h(0)}, 1);
    const Eigen::Matrix2cd ts = dense_unitary(std::vector<QGate>{make_gate_s(0), make_gate_t(0)}, 1);
    const Eigen::Matrix2cd x = dense_unitary(std::vector<QGate>{make_gate_x(0)}, 1);
    struct Case {
        std::string name;
        std::vector<QGate> gates;
        std::vector<std::pair<int, std::vector<std::size_t>>> result;
        // The exact unitaries of the U4 gates of the result, in order.
        std::vector<Eigen::Matrix2cd> merged;
    };
    const std::vector<Case> cases = {
        {"three equal CNOTs and a reversed one",
         {make_gate_cnot(0, 1), make_gate_cnot(0, 1), make_gate_cnot(0, 1), make_gate_cnot(1, 0)},
         {{CNOT, {0, 1}}, {CNOT, {1, 0}}},
         {}},
        {"a CNOT pair cancels", {make_gate_cnot(0, 1), make_gate_cnot(0, 1)}, {}, {}},
        {"four CNOTs cancel", std::vector<QGate>(4, make_gate_cnot(2, 0)), {}, {}},
        {"a CNOT pair with a gate between stays",
         {make_gate_cnot(0, 1), make_gate_h(1), make_gate_h(1), make_gate_cnot(0, 1)},
         {{CNOT, {0, 1}}, {CNOT, {0, 1}}},
         {}},
        {"H H is no gate", {make_gate_h(0), make_gate_h(0)}, {}, {}},
        {"runs end where the qubit is next used, or at the end in qubit order",
         {make_gate_h(0), make_gate_cnot(0, 1), make_gate_s(1), make_gate_t(1)},
         {{U4, {0}}, {CNOT, {0, 1}}, {U4, {1}}},
         {h, ts}},
        {"a measurement ends a run", {make_gate_x(0), gate_of(Measure, {0})}, {{U4, {0}}, {Measure, {0}}}, {x}},
        {"a barrier ends a run and stays", {make_gate_x(0), gate_of(BARRIER, {0})}, {{U4, {0}}, {BARRIER, {0}}}, {x}},
        {"trailing runs in ascending qubit order",
         {make_gate_x(3), make_gate_h(1), make_gate_x(0).dagger()},
         {{U4, {0}}, {U4, {1}}, {U4, {3}}},
         {x, h, x}},
        {"empty", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAGQCircuit dag = built(c.gates);
        // Each case starts from a built DAG, and the checks below show that level 1 leaves a flat
        // list of vertices with no edges and consecutive ids.
        post.run_on_dag(dag, level(1));
        expect_dag_invariants(dag);
        EXPECT_EQ(shape(dag), c.result);
        EXPECT_EQ(edge_count(dag), 0u);
        std::vector<Eigen::Matrix2cd> merged;
        // Vertex ids must be renumbered 0, 1, 2 and so on in vertex order after removals and
        // merges.
        std::uint64_t expected_id = 0;
        for (const DAGVertex& v : dag.vertices) {
            EXPECT_EQ(v.id, expected_id++);
            if (v.gate.m_gate_type == U4) merged.push_back(v.gate.matrix(true));
        }
        ASSERT_EQ(merged.size(), c.merged.size());
        // Compared exactly rather than up to phase, so a merged U4 must carry the same global
        // phase as the gates it replaced.
        for (std::size_t i = 0; i < merged.size(); ++i) EXPECT_TRUE(equal_exactly(merged[i], c.merged[i], 1e-12));
    }
}

TEST(optimization_pass, level_one_keeps_the_dag_when_a_gate_has_no_matrix) {
    // A one-qubit gate of an internal type has no matrix: the merge must not lose the circuit on the way.
    QGate internal(X, {0}, std::vector<double>{});
    // The type is overwritten after construction, so the gate keeps X's qubit list but matches no
    // known matrix.
    internal.m_gate_type = 44;
    DAGQCircuit dag = built({make_gate_h(1), internal, make_gate_h(1)});
    // The merge throws on the matrix-less gate, and the vertex count and invariants below show
    // that the H gates on qubit 1 were not merged or removed first.
    EXPECT_THROW(post.run_on_dag(dag, level(1)), std::runtime_error);
    EXPECT_EQ(dag.vertices.size(), 3u);
    expect_dag_invariants(dag);
}

TEST(optimization_pass, cnot_cancellation_on_a_malformed_cnot) {
    // A CNOT with a single qubit is no CNOT pair partner of a real one, and nothing reads past its list.
    DAGQCircuit dag = built({gate_of(CNOT, {0}), make_gate_cnot(0, 1), make_gate_cnot(0, 1)});
    // The free function is called directly: the two real CNOTs on (0, 1) cancel, and the one-qubit
    // CNOT must be neither paired with them nor indexed past its single qubit.
    cancel_cnot_pairs(dag);
    expect_dag_invariants(dag);
    EXPECT_EQ(shape(dag), (std::vector<std::pair<int, std::vector<std::size_t>>>{{CNOT, {0}}}));
}

TEST(optimization_pass, level_two_cases) {
    {
        SCOPED_TRACE("a CNOT pair disappears, then nothing changes");
        // The CNOT pair cancels, the lone H is left with nothing to merge, and the surviving
        // vertex is renumbered to id 0.
        DAGQCircuit dag = built({make_gate_cnot(0, 1), make_gate_cnot(0, 1), make_gate_h(2)});
        pre.run_on_dag(dag, level(2));
        expect_dag_invariants(dag);
        EXPECT_EQ(shape(dag), (std::vector<std::pair<int, std::vector<std::size_t>>>{{H, {2}}}));
        EXPECT_EQ(dag.vertices.front().id, 0u);
    }
    {
        SCOPED_TRACE("post: a layout flag without a mapping leaves the DAG alone");
        DAGQCircuit dag;
        // Appending with false leaves the DAG without edges, which the zero edge count after the
        // pass confirms.
        dag.append_gates({make_gate_cnot(0, 1), make_gate_cnot(0, 1)}, false);
        // Setting has_layout with an empty qubit_mapping makes level 2 "post" return without
        // building edges or changing gates.
        dag.has_layout = true;
        post.run_on_dag(dag, level(2));
        EXPECT_EQ(dag.vertices.size(), 2u);
        EXPECT_EQ(edge_count(dag), 0u);
    }
    {
        SCOPED_TRACE("post builds the edges first; pre works on the edges it is given");
        for (const OptimizationPass* pass : {&post, &pre}) {
            DAGQCircuit dag;
            dag.append_gates({make_gate_cnot(0, 1), make_gate_cnot(0, 1)}, false);
            dag.has_layout = true;
            dag.qubit_mapping = {{0, 0}, {1, 1}};
            pass->run_on_dag(dag, level(2));
            expect_dag_invariants(dag);
            // With a mapping present, "post" builds edges, finds the pair and removes both CNOTs;
            // "pre" sees no edges, so it finds no pair and keeps both.
            EXPECT_EQ(dag.vertices.size(), pass->pre ? 2u : 0u);
        }
    }
    {
        SCOPED_TRACE("the replacement stands where the block's last two-qubit gate stood");
        // The block on qubits (0, 1) takes H, CNOT, H, CNOT and the trailing T(1); its ORACLE
        // replaces it at the second CNOT's place, after X(2) and before CNOT(2, 3).
        DAGQCircuit dag = built({make_gate_h(0), make_gate_cnot(0, 1), make_gate_x(2), make_gate_h(0),
                                 make_gate_cnot(0, 1), make_gate_cnot(2, 3), make_gate_t(1)});
        pre.run_on_dag(dag, level(2));
        expect_dag_invariants(dag);
        EXPECT_EQ(shape(dag),
                  (std::vector<std::pair<int, std::vector<std::size_t>>>{{X, {2}}, {ORACLE, {0, 1}}, {CNOT, {2, 3}}}));
    }
}

// Small-angle two-qubit gates make blocks that are products only to within their angle (a controlled phase of
// a long QFT, or its CNOT and RZ form): level 2 turns them into one-qubit gates, which must stay that close.
TEST(optimization_pass, level_two_near_product_blocks_keep_their_unitary) {
    struct Shape {
        std::string name;
        // Captureless lambdas convert to this plain function pointer, which builds the gate list
        // for a given angle.
        std::vector<QGate> (*gates)(double theta);
    };
    const std::vector<Shape> shapes = {
        {"CP, CZ, CZ",
         [](double t) {
             return std::vector<QGate>{gate_of(CP, {0, 1}, {t}), make_gate_cz(0, 1), make_gate_cz(0, 1)};
         }},
        {"RZZ, CZ, CZ",
         [](double t) {
             return std::vector<QGate>{gate_of(RZZ, {0, 1}, {t}), make_gate_cz(0, 1), make_gate_cz(0, 1)};
         }},
        {"CNOT, RZ, CNOT",
         [](double t) {
             return std::vector<QGate>{make_gate_cnot(0, 1), make_gate_rz(1, t), make_gate_cnot(0, 1)};
         }},
        // One-qubit gates around the block put every corner of the high factor to work.
        {"CNOT, RZ, CNOT between rotations",
         [](double t) {
             return std::vector<QGate>{make_gate_h(1),         gate_of(RX, {0}, {0.3}), make_gate_cnot(0, 1),
                                       make_gate_rz(1, t),     make_gate_cnot(0, 1),    gate_of(RY, {1}, {2.2}),
                                       make_gate_t(0).dagger()};
         }},
        {"CP, CZ, CZ on descending qubits between rotations",
         [](double t) {
             return std::vector<QGate>{gate_of(U3, {1}, {1.1, -0.4, 2.5}),
                                       make_gate_x(0),
                                       gate_of(CP, {1, 0}, {t}),
                                       make_gate_cz(1, 0),
                                       make_gate_cz(0, 1),
                                       make_gate_s(1)};
         }},
    };
    // The angles run from well above the product threshold down to 1e-12, so both the kept-block
    // case and the made-product case are covered.
    const std::vector<double> angles = {1e-3, 1e-5, 1e-6, 7.5e-7, 5e-7, 1e-7, 1e-8, 1e-9, 1e-10, 1e-12};
    for (const Shape& shape : shapes) {
        for (double theta : angles) {
            const std::vector<QGate> gates = shape.gates(theta);
            const Eigen::MatrixXcd expected = dense_unitary(gates, 2);
            for (const OptimizationPass* pass : {&pre, &post}) {
                SCOPED_TRACE(::testing::Message() << shape.name << ", theta " << theta << ", " << pass->name);
                // pre works on the edges it is given, post builds them itself.
                DAGQCircuit dag = pass->pre ? built(gates) : transpiler_test::dag_of(gates);
                pass->run_on_dag(dag, level(2));
                expect_dag_invariants(dag);
                const std::vector<QGate> out = dag.get_gates();
                // Well below the product threshold the block does become one-qubit gates.
                if (theta <= 1e-7) {
                    for (const QGate& g : out) EXPECT_EQ(g.qubits_num(), 1u) << g.m_name;
                }
                const Eigen::MatrixXcd actual = dense_unitary(out, 2);
                // Replacing a block by the product closest to it moves the unitary by about the angle.
                EXPECT_LE(reference::distance_up_to_phase(actual, expected), 2 * theta + 1e-10);
            }
        }
    }
}

TEST(optimization_pass, worker_slices) {
    // 1003 blocks split into four contiguous slices of 250, and the three leftovers 1000, 1001 and
    // 1002 are appended to slices 0, 1 and 2.
    const auto slices = block_worker_slices(1003);
    ASSERT_EQ(slices.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(slices[k].front(), 250 * k);
        EXPECT_EQ(slices[k][249], 250 * k + 249);
        EXPECT_EQ(slices[k].size(), k < 3 ? 251u : 250u);
        if (k < 3) {
            EXPECT_EQ(slices[k].back(), 1000 + k);
        }
    }
    // 1000 divides evenly, so the last slice has exactly 250 entries and receives no leftover.
    EXPECT_EQ(block_worker_slices(1000)[3].size(), 250u);
    EXPECT_EQ(block_worker_slices(2)[0], (std::vector<std::size_t>{0}));
    // With two blocks each slice gets zero contiguous blocks; the leftovers go to slices 0 and 1,
    // so slice 2 stays empty.
    EXPECT_EQ(block_worker_slices(2)[2], (std::vector<std::size_t>{}));
}

TEST(optimization_pass, a_worker_failure_reaches_the_caller_after_the_join) {
    // Vertex 0 is a CNOT; vertices 1 and 2 are ORACLE gates whose matrices do not fit them, so a block that
    // uses one fails with a message that names the matrix's dimension.
    DAGQCircuit dag;
    QGate bad3 = make_gate_oracle({0, 1}, Eigen::Matrix4cd::Identity());
    // The matrix is replaced after construction, so the gate claims two qubits but carries a 3 by
    // 3 matrix, and a block that uses it fails.
    bad3.m_matrix = Eigen::MatrixXcd::Identity(3, 3);
    QGate bad5 = bad3;
    bad5.m_matrix = Eigen::MatrixXcd::Identity(5, 5);
    dag.append_gates({make_gate_cnot(0, 1), bad3, bad5}, false);
    // Every block's vertex_ids are {0, 0}, so by default it uses only the well-formed CNOT at
    // vertex 0 and succeeds.
    auto blocks = std::vector<TwoQubitBlock>(1003, TwoQubitBlock{{0, 1}, {0, 0}});
    struct Case {
        std::string name;
        std::size_t bad3_at;
        std::size_t bad5_at;
        std::string size;
    };
    // Worker 1 holds blocks 250 to 499 and 1001; worker 2 holds 500 to 749 and 1002; worker 3 holds 750 to 999.
    constexpr std::size_t kNone = ~std::size_t{0};
    // Blocks 800 and 300 fall to workers 3 and 1, so the worker 1 error, dimension 5, is reported.
    // Blocks 1001 and 600 fall to workers 1 and 2, so the dimension 3 error wins even though block
    // 600 is the lower block index.
    for (const auto& c : std::vector<Case>{{"lowest worker wins", 800, 300, "dimension 5"},
                                           {"lowest worker, not lowest block", 1001, 600, "dimension 3"},
                                           {"one failure", 900, kNone, "dimension 3"}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy so that earlier failures do not carry over.
        auto failing = blocks;
        failing[c.bad3_at].vertex_ids = {0, 1};
        if (c.bad5_at != kNone) failing[c.bad5_at].vertex_ids = {0, 2};
        std::vector<QCircuit> results(failing.size());
        std::vector<std::uint8_t> changed(failing.size(), 0);
        try {
            synthesize_blocks(dag, failing, results, changed);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.size), std::string::npos) << e.what();
        }
        // Workers that did not fail finished their blocks.
        EXPECT_EQ(changed[0], 1);
        // Block 999 belongs to worker 3; when that worker holds the bad3 block, block 749 of
        // worker 2 is checked instead, a worker with no failure in any case.
        EXPECT_EQ(changed[999 - (c.bad3_at >= 750 && c.bad3_at < 1000 ? 250 : 0)], 1);
    }
}

// A chain of separate blocks: H, CNOT, RZ, CNOT on qubits (0, 1), each closed off by a three-qubit gate.
std::vector<QGate> separate_blocks(std::size_t count) {
    // Each block is five gates long, and the RZ angle 0.001 times (i + 1) makes every block's
    // unitary different.
    std::vector<QGate> gates;
    for (std::size_t i = 0; i < count; ++i) {
        gates.push_back(make_gate_h(0));
        gates.push_back(make_gate_cnot(0, 1));
        gates.push_back(make_gate_rz(1, 0.001 * static_cast<double>(i + 1)));
        gates.push_back(make_gate_cnot(0, 1));
        gates.push_back(gate_of(TOFFOLI, {0, 1, 2}));
    }
    return gates;
}

TEST(optimization_pass, a_failing_block_leaves_the_dag_untouched) {
    QGate bad = make_gate_oracle({0, 1}, Eigen::Matrix4cd::Identity());
    bad.m_matrix = Eigen::MatrixXcd::Identity(3, 3);
    // One block runs on the single-thread path, and 1200 blocks run on the threaded path.
    for (std::size_t blocks : {std::size_t{1}, std::size_t{1200}}) {
        SCOPED_TRACE(blocks);
        std::vector<QGate> gates = separate_blocks(blocks - 1);
        // The last block is CNOT plus the bad oracle, so only the final block fails, after all the
        // others have been synthesized.
        gates.push_back(make_gate_cnot(0, 1));
        gates.push_back(bad);
        DAGQCircuit dag = built(gates);
        EXPECT_THROW(pre.run_on_dag(dag, level(2)), std::runtime_error);
        expect_dag_invariants(dag);
        EXPECT_EQ(dag.vertices.size(), gates.size());
        // The last vertex still holds the bad 3 by 3 matrix, so no replacement was written.
        EXPECT_EQ(dag.vertices.back().gate.m_matrix.rows(), 3);
    }
}

TEST(optimization_pass, level_two_same_result_on_one_thread_and_on_four) {
    // 999 blocks and 1000 blocks sit on either side of the threshold between the serial path and
    // the four-worker path.
    DAGQCircuit serial = built(separate_blocks(999));
    DAGQCircuit threaded = built(separate_blocks(1000));
    ASSERT_EQ(collect_2q_blocks(serial).size(), 999u);
    ASSERT_EQ(collect_2q_blocks(threaded).size(), 1000u);
    pre.run_on_dag(serial, level(2));
    pre.run_on_dag(threaded, level(2));
    expect_dag_invariants(threaded);
    // Each five-gate block becomes two vertices: its replacement and the Toffoli that closed it
    // off.
    ASSERT_EQ(serial.vertices.size(), 999u * 2);
    ASSERT_EQ(threaded.vertices.size(), 1000u * 2);
    auto s = serial.vertices.begin();
    auto t = threaded.vertices.begin();
    bool same = true;
    // Only the first 999 blocks are compared, as far as the serial DAG reaches; matrices are
    // compared only when the gate carries one.
    for (; s != serial.vertices.end(); ++s, ++t) {
        same = same && s->gate.m_gate_type == t->gate.m_gate_type && s->gate.qubits() == t->gate.qubits() &&
               s->gate.m_matrix.size() == t->gate.m_matrix.size() &&
               (s->gate.m_matrix.size() == 0 || s->gate.m_matrix == t->gate.m_matrix);
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(threaded.vertices.front().gate.m_gate_type, ORACLE);
    const std::vector<QGate> one_block = separate_blocks(1);
    // The first four gates are H, CNOT, RZ and CNOT; the Toffoli is left out because it stays as a
    // separate vertex.
    const std::vector<QGate> first_block(one_block.begin(), one_block.begin() + 4);
    EXPECT_TRUE(equal_up_to_phase(threaded.vertices.front().gate.matrix(true), dense_unitary(first_block, 2), 1e-10));
}

// The properties every optimisation must keep, over random circuits.
struct Counts {
    std::size_t gates = 0;
    std::size_t two_qubit = 0;
    std::set<std::pair<std::size_t, std::size_t>> pairs;
};

// Two-qubit pairs are stored as (min, max), so CNOT(1, 0) and CNOT(0, 1) count as the same pair.
Counts count(const std::vector<QGate>& gates) {
    Counts c;
    for (const QGate& g : gates) {
        ++c.gates;
        const auto qs = g.qubits();
        if (qs.size() == 2) {
            ++c.two_qubit;
            c.pairs.insert({std::min(qs[0], qs[1]), std::max(qs[0], qs[1])});
        }
    }
    return c;
}

TEST(optimization_pass, random_circuits_keep_their_unitary_and_never_grow) {
    struct Variant {
        std::string name;
        const OptimizationPass* pass;
        int level;
    };
    const std::vector<Variant> variants = {{"level 1", &post, 1}, {"level 2 post", &post, 2}, {"level 2 pre", &pre, 2}};
    // Across the 150 seeds the mix varies: Toffolis appear only when seed % 3 is 0, and the
    // two-qubit share rises from 0.2 to 0.796 at seed 149.
    for (std::uint64_t seed = 0; seed < 150; ++seed) {
        transpiler_test::RandomCircuitOptions options;
        options.dagger_share = 0.2;
        options.control_share = 0.1;
        options.oracle_share = 0.05;
        options.toffoli_share = seed % 3 == 0 ? 0.03 : 0.0;
        options.two_qubit_share = 0.2 + 0.004 * static_cast<double>(seed);
        // Every third circuit uses CNOTs only, so that pairs to cancel occur.
        if (seed % 3 == 1) options.two_qubit_types = {CNOT};
        // Circuits use 2 to 5 qubits and 20 to 69 gates.
        const std::size_t qubits = 2 + seed % 4;
        const QCircuit circuit = transpiler_test::random_circuit(seed, qubits, 20 + seed % 50, options);
        const Eigen::MatrixXcd expected = dense_unitary(circuit, qubits);
        const Counts before = count(circuit.expanded_gates(false));
        for (const auto& v : variants) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + v.name);
            DAGQCircuit dag(circuit);
            dag.build();
            v.pass->run_on_dag(dag, level(v.level));
            expect_dag_invariants(dag);
            const std::vector<QGate> gates = dag.get_gates();
            // Each variant must keep the unitary up to global phase, never add gates or two-qubit
            // gates, and never use a qubit pair that the input lacked.
            EXPECT_TRUE(equal_up_to_phase(dense_unitary(gates, qubits), expected, 1e-8));
            const Counts after = count(gates);
            EXPECT_LE(after.gates, before.gates);
            EXPECT_LE(after.two_qubit, before.two_qubit);
            EXPECT_TRUE(
                std::includes(before.pairs.begin(), before.pairs.end(), after.pairs.begin(), after.pairs.end()));
        }
    }
}

// After a batched removal without a rebuild the edges still lead to freed vertices: the levels that follow
// edges refuse the DAG and leave it as it was, while "post" at level 2 rebuilds the edges itself and works.
TEST(optimization_pass, stale_edges_are_refused_before_anything_changes) {
    const std::vector<QGate> gates{make_gate_h(0), make_gate_cnot(0, 1), make_gate_cnot(0, 1),
                                   make_gate_h(1), make_gate_cnot(0, 1), make_gate_cnot(0, 1)};
    std::vector<QGate> without_h1 = gates;
    without_h1.erase(without_h1.begin() + 3);
    const auto stale = [&] {
        DAGQCircuit dag = built(gates);
        // Removing the H(1) vertex without a rebuild leaves the remaining edges pointing at the
        // freed vertex.
        dag.remove_vertexs_need_build({3});
        return dag;
    };
    const struct {
        const OptimizationPass* pass;
        int level;
        const char* message;
    } cases[] = {
        {&post, 1, "OptimizationPass::run_on_dag at level 1"},
        {&pre, 1, "OptimizationPass::run_on_dag at level 1"},
        {&pre, 2, "OptimizationPass::run_on_dag at level 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pass->name) + " level " + std::to_string(c.level));
        DAGQCircuit dag = stale();
        try {
            // Each case must throw std::logic_error whose message starts with the case's prefix,
            // before changing the DAG.
            c.pass->run_on_dag(dag, level(c.level));
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string(c.message) +
                                                 ": the DAG's edges are out of date (vertices were removed or inserted "
                                                 "since they were built); run DAGQCircuit::build first");
        }
        // All five remaining gates are still there, so no CNOT pair was cancelled before the
        // refusal.
        EXPECT_EQ(shape(dag), (std::vector<std::pair<int, std::vector<std::size_t>>>{
                                  {H, {0}}, {CNOT, {0, 1}}, {CNOT, {0, 1}}, {CNOT, {0, 1}}, {CNOT, {0, 1}}}));
        // Rebuilt, it is optimised as the same gates built afresh.
        dag.build();
        c.pass->run_on_dag(dag, level(c.level));
        DAGQCircuit fresh = built(without_h1);
        c.pass->run_on_dag(fresh, level(c.level));
        EXPECT_EQ(shape(dag), shape(fresh));
    }
    DAGQCircuit dag = stale();
    // At level 2 "post" rebuilds the edges itself, so the stale DAG is accepted and ends up as the
    // fresh one does.
    post.run_on_dag(dag, level(2));
    expect_dag_invariants(dag);
    DAGQCircuit fresh = built(without_h1);
    post.run_on_dag(fresh, level(2));
    EXPECT_EQ(shape(dag), shape(fresh));
}

}  // namespace

// A gate spliced in between two built CNOTs sits on an edge that skips it: cancelling the pair across it
// would change the circuit.
TEST(optimization_pass, a_gate_inserted_after_the_build_is_not_cancelled_across) {
    // This test sits outside the anonymous namespace but uses only the pass and helpers that were
    // declared above.
    for (int lvl : {1, 2}) {
        SCOPED_TRACE("level " + std::to_string(lvl));
        DAGQCircuit dag = built({make_gate_cnot(0, 1), make_gate_cnot(0, 1)});
        // The H is spliced in after vertex 0 without a rebuild, so the built edge still joins the
        // two CNOTs directly.
        dag.insert({{0, {make_gate_h(1)}}});
        // Both levels must refuse the stale edges, not cancel the CNOTs across the H, and the DAG
        // shape stays unchanged.
        EXPECT_THROW(pre.run_on_dag(dag, level(lvl)), std::logic_error);
        EXPECT_EQ(shape(dag),
                  (std::vector<std::pair<int, std::vector<std::size_t>>>{{CNOT, {0, 1}}, {H, {1}}, {CNOT, {0, 1}}}));
        // Rebuilt, the pass keeps the circuit's unitary.
        const std::vector<QGate> before = dag.get_gates();
        dag.build();
        pre.run_on_dag(dag, level(lvl));
        EXPECT_TRUE(equal_up_to_phase(dense_unitary(dag.get_gates(), 2), dense_unitary(before, 2)));
    }
}
