#include "Transpiler/Optimization/BlockResynthesis.h"

#include <gtest/gtest.h>

#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "DenseSimulator.h"
#include "RandomCircuits.h"

namespace {

using namespace Zelqor3;
using transpiler_test::dense_unitary;
using transpiler_test::equal_exactly;
using transpiler_test::equal_up_to_phase;

QGate gate_of(int type, std::vector<std::size_t> targets, std::vector<double> angles = {}) {
    return QGate(type, std::move(targets), std::vector<std::size_t>{}, angles);
}

struct Synthesis {
    std::vector<QGate> block_gates;
    std::vector<QGate> result;
    bool changed;
};

// One block holding every gate of the list, in list order, with the given qubits.
Synthesis synthesize(const std::vector<QGate>& gates, std::vector<std::uint64_t> qubits) {
    DAGQCircuit dag;
    dag.append_gates(gates, false);
    TwoQubitBlock block{qubits, {}};
    for (const DAGVertex& v : dag.vertices) block.vertex_ids.push_back(v.id);
    std::vector<QCircuit> results(3);
    std::vector<std::uint8_t> changed(3, 0);
    unitary_synthesis(dag, block, 1, results, changed);
    EXPECT_TRUE(results[0].m_items.empty());
    EXPECT_TRUE(results[2].m_items.empty());
    EXPECT_EQ(changed[0] + changed[2], 0);
    return {gates, results[1].expanded_gates(false), changed[1] != 0};
}

std::vector<int> types_of(const std::vector<QGate>& gates) {
    std::vector<int> types;
    for (const auto& g : gates) types.push_back(g.m_gate_type);
    return types;
}

TEST(unitary_synthesis, cases) {
    struct Case {
        std::string name;
        std::vector<QGate> gates;
        std::vector<std::uint64_t> qubits;
        bool changed;
        std::vector<int> result_types;
        std::vector<std::vector<std::size_t>> result_qubits;
    };
    const std::vector<Case> cases = {
        {"two CNOTs vanish", {make_gate_cnot(0, 1), make_gate_cnot(0, 1)}, {0, 1}, true, {}, {}},
        {"an entangling block becomes one ORACLE",
         {make_gate_h(0), make_gate_cnot(0, 1), make_gate_h(0), make_gate_cnot(0, 1)},
         {0, 1},
         true,
         {ORACLE},
         {{0, 1}}},
        {"a product keeps only its non-identity factor",
         {make_gate_cz(0, 1), make_gate_cz(0, 1), make_gate_x(1)},
         {0, 1},
         true,
         {U4},
         {{1}}},
        {"a product on both qubits, high qubit first",
         {make_gate_cz(0, 1), make_gate_x(0), make_gate_cz(0, 1), make_gate_t(1)},
         {0, 1},
         true,
         {U4, U4},
         {{1}, {0}}},
        {"descending block qubits: the lower is r0",
         {make_gate_cnot(3, 1), gate_of(RX, {1}, {0.4}), make_gate_cz(1, 3), make_gate_h(3)},
         {3, 1},
         true,
         {ORACLE},
         {{1, 3}}},
        {"daggered gates enter as their adjoints",
         {make_gate_t(0).dagger(), make_gate_cnot(1, 0), gate_of(SQISWAP, {0, 1}).dagger(), make_gate_s(1).dagger()},
         {1, 0},
         true,
         {ORACLE},
         {{0, 1}}},
        {"one two-qubit gate is left alone",
         {make_gate_h(0), make_gate_cnot(0, 1), make_gate_t(1)},
         {0, 1},
         false,
         {},
         {}},
        {"a mark leaves the block alone",
         {make_gate_cnot(0, 1), gate_of(Measure, {0}), make_gate_cnot(0, 1)},
         {0, 1},
         false,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Synthesis s = synthesize(c.gates, c.qubits);
        EXPECT_EQ(s.changed, c.changed);
        EXPECT_EQ(types_of(s.result), c.result_types);
        std::vector<std::vector<std::size_t>> qubits;
        for (const auto& g : s.result) qubits.push_back(g.qubits());
        EXPECT_EQ(qubits, c.result_qubits);
        if (c.changed) {
            EXPECT_TRUE(equal_up_to_phase(dense_unitary(s.result, 4), dense_unitary(c.gates, 4), 1e-10));
        }
    }
}

TEST(unitary_synthesis, a_gate_off_the_block_throws_and_touches_nothing) {
    DAGQCircuit dag;
    dag.append_gates({make_gate_cnot(0, 1), make_gate_h(2), make_gate_cnot(0, 1)}, false);
    std::vector<QCircuit> results(1);
    std::vector<std::uint8_t> changed(1, 0);
    try {
        unitary_synthesis(dag, TwoQubitBlock{{0, 1}, {0, 1, 2}}, 0, results, changed);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unitary_synthesis error");
    }
    EXPECT_TRUE(results[0].m_items.empty());
    EXPECT_EQ(changed[0], 0);
}

TEST(unitary_synthesis, random_two_qubit_blocks_keep_their_unitary) {
    for (std::uint64_t seed = 0; seed < 100; ++seed) {
        SCOPED_TRACE(seed);
        transpiler_test::RandomCircuitOptions options;
        options.dagger_share = 0.3;
        options.two_qubit_share = 0.3 + 0.005 * static_cast<double>(seed);
        // Qubits 0 and 1 of the random circuit become block qubits 2 and 1 (a descending pair).
        std::vector<QGate> gates = transpiler_test::random_gates(seed, 2, 4 + seed % 12, options);
        for (auto& g : gates)
            for (auto& q : g.m_target_qubits) q = q == 0 ? 2 : 1;
        const Synthesis s = synthesize(gates, {2, 1});
        if (!s.changed) continue;
        EXPECT_LE(s.result.size(), 2u);
        EXPECT_TRUE(equal_up_to_phase(dense_unitary(s.result, 3), dense_unitary(gates, 3), 1e-9));
    }
}

TEST(kronecker_2x2, left_factor_on_the_high_bit) {
    const Eigen::Matrix2cd x = transpiler_test::random_unitary(1, 2);
    const Eigen::Matrix2cd y = transpiler_test::random_unitary(2, 2);
    const Eigen::Matrix4cd k = kronecker_2x2(x, y);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b) EXPECT_EQ(k(2 * i + a, 2 * j + b), x(i, j) * y(a, b));
}

TEST(is_product_gate, cases) {
    const Eigen::Matrix4cd swap = dense_unitary(std::vector<QGate>{gate_of(SWAP, {0, 1})}, 2);
    const Eigen::Matrix4cd cnot = dense_unitary(std::vector<QGate>{make_gate_cnot(0, 1)}, 2);
    const Eigen::Matrix4cd product =
        kronecker_2x2(transpiler_test::random_unitary(3, 2), transpiler_test::random_unitary(4, 2));
    EXPECT_TRUE(is_product_gate(Eigen::Matrix4cd::Identity()));
    EXPECT_TRUE(is_product_gate(product));
    EXPECT_TRUE(is_product_gate(std::polar(1.0, 0.3) * product));
    EXPECT_FALSE(is_product_gate(swap));
    EXPECT_FALSE(is_product_gate(cnot));
    EXPECT_FALSE(is_product_gate(transpiler_test::random_unitary(5, 4)));
}

TEST(split_product_gate, factors_multiply_back) {
    const Eigen::Matrix2cd x = (Eigen::Matrix2cd() << 0, 1, 1, 0).finished();
    const Eigen::Matrix2cd nearly_x = (Eigen::Matrix2cd() << 1e-7, 1, 1, -1e-7).finished() / std::sqrt(1 + 1e-14);
    struct Case {
        std::string name;
        Eigen::Matrix2cd a;
        Eigen::Matrix2cd b;
    };
    std::vector<Case> cases = {
        {"identity", Eigen::Matrix2cd::Identity(), Eigen::Matrix2cd::Identity()},
        {"zero corner on the high qubit", x, transpiler_test::random_unitary(6, 2)},
        {"zero corner, phase", std::polar(1.0, 2.0) * x, transpiler_test::random_unitary(7, 2)},
        {"almost a zero corner", nearly_x, transpiler_test::random_unitary(8, 2)},
        {"zero corner on the low qubit", transpiler_test::random_unitary(9, 2), x},
    };
    for (std::uint64_t seed = 10; seed < 40; seed += 2)
        cases.push_back({"random " + std::to_string(seed), transpiler_test::random_unitary(seed, 2),
                         transpiler_test::random_unitary(seed + 1, 2)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Eigen::Matrix4cd u = kronecker_2x2(c.a, c.b);
        const auto [a, b] = split_product_gate(u);
        EXPECT_TRUE(equal_exactly(kronecker_2x2(a, b), u, 1e-10));
        EXPECT_NEAR(std::abs(b.determinant() - 1.0), 0.0, 1e-10);
        EXPECT_TRUE(equal_up_to_phase(b, c.b, 1e-10));
    }
}

}  // namespace
