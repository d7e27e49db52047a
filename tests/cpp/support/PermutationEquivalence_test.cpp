/*
 * Checks that layout_permutation moves index bits as the header describes and rejects
 * non-permutations, and that complete_layout fills free nodes in order. It then routes one
 * three-qubit circuit several ways and checks that equal_up_to_permutations accepts the correct
 * layouts and rejects forgotten layouts or a wrong gate. The last test checks that
 * is_permutation_up_to_phase accepts a phased permutation and rejects a broken one or a Hadamard.
 */
#include "PermutationEquivalence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "DenseSimulator.h"

namespace {

using namespace Zelqor3;
using transpiler_test::dense_unitary;
using transpiler_test::equal_up_to_permutations;

// A plain SWAP with no controls and no parameters.
QGate swap_gate(std::size_t a, std::size_t b) { return QGateImplementation::implement(SWAP, {a, b}, {}, {}); }

TEST(permutation_equivalence, layout_permutation_moves_bits) {
    // Logical 0 on node 2, 1 on node 0, 2 on node 1: |x0=1> (index 1) lands on index 4.
    const Eigen::MatrixXcd p = transpiler_test::layout_permutation({2, 0, 1});
    EXPECT_EQ(p(4, 1), 1.0);
    // Index 2 has logical bit 1 set, and that qubit sits on node 0, so it lands on index 1.
    // Likewise index 4 (logical 2 on node 1) lands on index 2.
    EXPECT_EQ(p(1, 2), 1.0);
    EXPECT_EQ(p(2, 4), 1.0);
    EXPECT_THROW(transpiler_test::layout_permutation({0, 0, 1}), std::invalid_argument);
    EXPECT_EQ(transpiler_test::complete_layout({3, 1}, 4), (std::vector<int>{3, 1, 0, 2}));
    // Node 4 is out of range when there are 4 nodes.
    EXPECT_THROW(transpiler_test::complete_layout({4}, 4), std::invalid_argument);
}

TEST(permutation_equivalence, routed_circuits) {
    // Input: H(0), CNOT(0,2), X(2) on a line 0-1-2.
    const Eigen::MatrixXcd u =
        dense_unitary(std::vector<QGate>{make_gate_h(0), make_gate_cnot(0, 2), make_gate_x(2)}, 3);
    struct Case {
        std::string name;
        std::vector<QGate> routed;
        std::vector<int> initial;
        std::vector<int> final_layout;
        bool equal;
    };
    // In the first case, swap(1, 2) moves logical 2 onto node 1, so the CNOT acts on nodes 0 and 1
    // and the final layout is {0, 2, 1}. Placing logical 0 on node 1 from the start makes the swap
    // unnecessary. Each true case is paired with one that must fail: a forgotten final layout, an
    // ignored initial layout, or a CNOT with control and target swapped.
    const std::vector<Case> cases = {
        {"swap moves logical 2 to node 1",
         {make_gate_h(0), swap_gate(1, 2), make_gate_cnot(0, 1), make_gate_x(1)},
         {0, 1, 2},
         {0, 2, 1},
         true},
        {"final layout forgotten",
         {make_gate_h(0), swap_gate(1, 2), make_gate_cnot(0, 1), make_gate_x(1)},
         {0, 1, 2},
         {0, 1, 2},
         false},
        {"initial placement avoids the swap",
         {make_gate_h(1), make_gate_cnot(1, 2), make_gate_x(2)},
         {1, 0, 2},
         {1, 0, 2},
         true},
        {"initial placement ignored",
         {make_gate_h(1), make_gate_cnot(1, 2), make_gate_x(2)},
         {0, 1, 2},
         {1, 0, 2},
         false},
        {"wrong gate",
         {make_gate_h(0), swap_gate(1, 2), make_gate_cnot(1, 0), make_gate_x(1)},
         {0, 1, 2},
         {0, 2, 1},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance is tight because every matrix here is built exactly from gates.
        EXPECT_EQ(equal_up_to_permutations(dense_unitary(c.routed, 3), u, c.initial, c.final_layout, 1e-10), c.equal);
    }
}

TEST(permutation_equivalence, permutation_up_to_phase) {
    Eigen::MatrixXcd p = std::polar(1.0, 0.4) * transpiler_test::layout_permutation({1, 2, 0});
    EXPECT_TRUE(transpiler_test::is_permutation_up_to_phase(p));
    // With layout {1, 2, 0}, index 0 maps to itself, so (0, 0) holds the phase that column 0 sets
    // as the reference. Flipping its sign makes every other column disagree with it.
    p(0, 0) *= -1.0;
    EXPECT_FALSE(transpiler_test::is_permutation_up_to_phase(p));
    // Hadamard has two nonzero entries in each column.
    EXPECT_FALSE(transpiler_test::is_permutation_up_to_phase(dense_unitary(std::vector<QGate>{make_gate_h(0)}, 1)));
}

}  // namespace
