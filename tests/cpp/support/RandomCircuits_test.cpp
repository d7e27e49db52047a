/*
 * Checks the seeded generator: equal seeds give field-for-field equal gate lists and another seed
 * differs somewhere; a long run with every option on produces each listed type, daggers and
 * controls with every qubit in range; default options give only plain uncontrolled gates; and a
 * type list with its share at 1.0 restricts every gate to that type.
 */
#include "RandomCircuits.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Core/QuantumCircuit/GateType.h"

namespace {

using namespace Zelqor3;

// Matrices are compared by size first, and entry by entry only when they are non-empty.
bool same_gate(const QGate& a, const QGate& b) {
    return a.m_gate_type == b.m_gate_type && a.m_target_qubits == b.m_target_qubits &&
           a.m_control_qubits == b.m_control_qubits && a.m_parameters == b.m_parameters && a.m_dagger == b.m_dagger &&
           a.m_matrix.size() == b.m_matrix.size() && (a.m_matrix.size() == 0 || a.m_matrix == b.m_matrix);
}

// Options that turn on every optional kind of gate, so that each one can show up.
transpiler_test::RandomCircuitOptions everything() {
    transpiler_test::RandomCircuitOptions o;
    o.oracle_share = 0.05;
    o.barrier_share = 0.05;
    o.measure_share = 0.05;
    o.toffoli_share = 0.05;
    o.dagger_share = 0.3;
    o.control_share = 0.2;
    return o;
}

TEST(random_circuits, same_seed_same_circuit) {
    const auto a = transpiler_test::random_gates(5, 4, 300, everything());
    const auto b = transpiler_test::random_gates(5, 4, 300, everything());
    const auto c = transpiler_test::random_gates(6, 4, 300, everything());
    ASSERT_EQ(a.size(), 300u);
    bool all_same = true, all_same_other_seed = true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        all_same = all_same && same_gate(a[i], b[i]);
        all_same_other_seed = all_same_other_seed && same_gate(a[i], c[i]);
    }
    EXPECT_TRUE(all_same);
    // A different seed must differ from the first in at least one gate.
    EXPECT_FALSE(all_same_other_seed);
    EXPECT_EQ(transpiler_test::random_circuit(5, 4, 300, everything()).m_items.size(), 300u);
}

TEST(random_circuits, draws_every_kind_it_is_asked_for) {
    // 4000 gates on five qubits give even the 5% kinds many chances to appear.
    const auto gates = transpiler_test::random_gates(1, 5, 4000, everything());
    std::set<int> types;
    bool dagger = false, controlled = false;
    for (const auto& g : gates) {
        types.insert(g.m_gate_type);
        dagger = dagger || g.m_dagger;
        controlled = controlled || !g.m_control_qubits.empty();
        for (std::size_t q : g.qubits()) EXPECT_LT(q, 5u);
    }
    for (int t : transpiler_test::all_one_qubit_types()) EXPECT_TRUE(types.count(t)) << t;
    for (int t : transpiler_test::all_two_qubit_types()) EXPECT_TRUE(types.count(t)) << t;
    for (int t : {ORACLE, BARRIER, Measure, TOFFOLI}) EXPECT_TRUE(types.count(t)) << t;
    EXPECT_TRUE(dagger);
    EXPECT_TRUE(controlled);

    // Defaults: no markers, no daggers, no controls.
    for (const auto& g : transpiler_test::random_gates(2, 3, 500)) {
        // These default checks treat any type below ORACLE as an ordinary gate.
        EXPECT_LT(g.m_gate_type, ORACLE);
        EXPECT_FALSE(g.m_dagger);
        EXPECT_TRUE(g.m_control_qubits.empty());
    }
    transpiler_test::RandomCircuitOptions cnot_only;
    cnot_only.two_qubit_types = {CNOT};
    // unit() is always below 1.0, so every gate comes from the two-qubit list, which holds only
    // CNOT.
    cnot_only.two_qubit_share = 1.0;
    for (const auto& g : transpiler_test::random_gates(3, 3, 100, cnot_only)) EXPECT_EQ(g.m_gate_type, CNOT);
}

}  // namespace
