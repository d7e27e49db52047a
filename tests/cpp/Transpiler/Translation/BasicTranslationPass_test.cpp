/*
 * Tests BasicTranslationPass, which rewrites the gates of a DAGQCircuit into a chosen basis,
 * always through the shared default pass object. Each test builds a DAG from a gate list, runs
 * run_on_dag with a parameter holding only the basis, and compares the resulting gates field by
 * field. A successful run must leave vertices renumbered from zero with no edges. A failing run
 * must throw an exact message and leave the input gates in place. Random circuits are checked
 * against a dense unitary up to phase, and the chunked path against the serial path.
 */
#include "Transpiler/Translation/BasicTranslationPass.h"
#include "Core/QuantumCircuit/MathConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "DenseSimulator.h"
#include "RandomCircuits.h"
#include "Transpiler/DefaultPasses.h"

namespace {

using namespace Zelqor3;
using transpiler_test::dense_unitary;
using transpiler_test::equal_up_to_phase;

// The gates are appended without edges; build() links them only when a test needs to see whether
// the pass keeps or drops successors.
DAGQCircuit dag_of(const std::vector<QGate>& gates, bool with_edges) {
    DAGQCircuit dag;
    dag.append_gates(gates, false);
    if (with_edges) dag.build();
    return dag;
}

// Only basic_gates is set; every other parameter keeps its default.
TranspilationParameter basis(std::vector<int> gates) {
    TranspilationParameter param;
    param.basic_gates = std::move(gates);
    return param;
}

// Matrices are compared only when the gates carry one; checking the sizes first makes two
// matrix-free gates equal on that field.
bool same_gate(const QGate& a, const QGate& b) {
    return a.gate_type() == b.gate_type() && a.target_qubits() == b.target_qubits() &&
           a.control_qubits() == b.control_qubits() && a.parameters() == b.parameters() &&
           a.is_dagger() == b.is_dagger() && a.m_matrix.size() == b.m_matrix.size() &&
           (a.m_matrix.size() == 0 || a.m_matrix == b.m_matrix);
}

// The first loop reports only the first differing index within the common length, so one message
// shows where the lists part. The size assertion then stops the test before the per-gate loop
// could read past the shorter list.
void expect_same_gates(const std::vector<QGate>& a, const std::vector<QGate>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (!same_gate(a[i], b[i])) {
            ADD_FAILURE() << "first difference at " << i << ": " << a[i].m_name << " " << a[i].gate_type() << " / "
                          << b[i].m_name << " " << b[i].gate_type();
            break;
        }
    }
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(same_gate(a[i], b[i])) << "gate " << i << ": " << a[i].m_name << " / " << b[i].m_name;
    }
}

// Ids 0 .. n-1 along the list and no edges: the shape a run leaves behind.
void expect_fresh_numbering(const DAGQCircuit& dag) {
    std::uint64_t id = 0;
    for (const DAGVertex& v : dag.vertices) {
        EXPECT_EQ(v.id, id++);
        EXPECT_TRUE(v.successors.empty());
        EXPECT_TRUE(v.predecessors.empty());
    }
    // next_id must equal the vertex count too, so a later append continues the numbering.
    EXPECT_EQ(dag.next_id, id);
}

// Only std::runtime_error is caught, and its text must match exactly; a run that returns normally
// fails the test, and any other exception type reaches gtest uncaught.
void expect_error(const std::function<void()>& run, const std::string& message) {
    try {
        run();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

const BasicTranslationPass& pass() { return default_translation_pass(); }

TEST(basic_translation_pass, the_default_object_carries_the_rule_table) {
    std::size_t rules = 0;
    for (const auto& entry : pass().rule_table.rules_by_source) rules += entry.second.size();
    // This sums the rule lists over every source type of the default table.
    EXPECT_EQ(rules, 62u);
    // Calling operate on a QCircuit throws this message instead of translating.
    expect_error([] { pass().operate(QCircuit(), TranspilationParameter()); },
                 "DAGQCircuit BasicTranslationPass::operate() has been deprecated");
}

TEST(basic_translation_pass, an_empty_basis_leaves_the_dag_untouched) {
    // the controlled X on three qubits would fail the lowering
    const std::vector<QGate> gates = {make_gate_h(0), make_gate_x(2).control({0, 1}), make_gate_cnot(0, 1)};
    DAGQCircuit dag = dag_of(gates, true);
    // The successor pointers are copied so the check below shows the edges were not rebuilt
    // either, not only that the gates match.
    const std::vector<DAGVertex*> successors = dag.vertices.front().successors;
    // With an empty basis the run neither throws on the three-qubit gate nor rebuilds anything.
    pass().run_on_dag(dag, basis({}));
    expect_same_gates(dag.get_gates(), gates);
    EXPECT_EQ(dag.vertices.front().successors, successors);
}

TEST(basic_translation_pass, gates_already_in_the_basis_are_copied_in_order) {
    const std::vector<QGate> gates = {make_gate_rz(0, 0.3), make_gate_cz(0, 1), make_gate_x1(1).dagger(),
                                      QGate(BARRIER, {0, 1}, {}), QGate(Measure, {1}, {})};
    DAGQCircuit dag = dag_of(gates, true);
    // Layout data set before the run must come through unchanged even though the vertices are
    // renumbered.
    dag.qubit_mapping = {{0, 3}, {1, 4}};
    dag.has_layout = true;
    pass().run_on_dag(dag, basis({CZ, RZ, X1}));
    expect_same_gates(dag.get_gates(), gates);
    // Although the gates are unchanged, the edges built above are gone and the ids restart at 0.
    expect_fresh_numbering(dag);
    EXPECT_EQ(dag.qubit_mapping.at(1), 4);
    EXPECT_TRUE(dag.has_layout);
}

TEST(basic_translation_pass, lowering_of_one_control_gates) {
    // Each case gives the type, targets and controls expected after lowering. A single control
    // either joins the targets of a two-qubit type, as X on 1 with control 3 becoming CNOT on {3,
    // 1}, or stays a control under an internal one-control code. Identity and a plain CNOT keep
    // their type and lists.
    const struct {
        const char* name;
        QGate gate;
        int type;
        std::vector<std::size_t> targets;
        std::vector<std::size_t> controls;
        bool dagger;
    } cases[] = {
        {"controlled X", make_gate_x(1).control({3}), CNOT, {3, 1}, {}, false},
        {"controlled Z", make_gate_rz(0, 1).control({2}).dagger(), 50, {0}, {2}, true},
        {"controlled P", make_gate_p(1, 0.6).control({0}), CP, {0, 1}, {}, false},
        {"daggered controlled U4",
         QGateImplementation::implement(U4, {2}, {1}, {0.1, 0.2, 0.3, 0.4}).dagger(),
         CU,
         {1, 2},
         {},
         true},
        {"controlled H", make_gate_h(0).control({1}), 44, {0}, {1}, false},
        {"plain CNOT", make_gate_cnot(0, 1), CNOT, {0, 1}, {}, false},
        {"controlled I stays", QGateImplementation::implement(I, {0}, {1}, {}), I, {0}, {1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QGate g = c.gate;
        // The lowering rewrites the gate in place.
        BasicTranslationPass::lower_controlled_gate(g);
        EXPECT_EQ(g.gate_type(), c.type);
        EXPECT_EQ(g.target_qubits(), c.targets);
        EXPECT_EQ(g.control_qubits(), c.controls);
        EXPECT_EQ(g.is_dagger(), c.dagger);
        // Lowering never changes the angles, whichever type it picks.
        EXPECT_EQ(g.parameters(), c.gate.parameters());
    }
}

// Called on its own, the lowering refuses what the pass refuses before it, and reads nothing a gate lacks.
TEST(basic_translation_pass, lowering_refuses_gates_that_do_not_fit_their_type) {
    // Unlike run_on_dag, the bare lowering's messages name no position.
    const struct {
        const char* name;
        QGate gate;
        const char* message;
    } cases[] = {
        {"X with a control and no target", QGateImplementation::implement(X, {}, {0}, {}),
         "BasicTranslationPass: the X gate has 0 target qubits; it takes 1"},
        {"P with a control and no angle", QGateImplementation::implement(P, {1}, {0}, {}),
         "BasicTranslationPass: the P gate has 0 angles; it takes 1"},
        {"U4 with a control and three angles", QGateImplementation::implement(U4, {1}, {0}, {0.1, 0.2, 0.3}),
         "BasicTranslationPass: the U4 gate has 3 angles; it takes 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QGate gate = c.gate;
        expect_error([&] { BasicTranslationPass::lower_controlled_gate(gate); }, c.message);
        // A refused gate keeps its type, so the throw comes before any rewrite.
        EXPECT_EQ(gate.gate_type(), c.gate.gate_type());
    }
    // A type the lowering does not rewrite keeps its lists as they are, whatever their sizes.
    QGate unnamed = QGateImplementation::implement(X, {}, {3}, {});
    // Code 100 is not rewritten. The gate has a control and no target, and qubits() still returns
    // the control.
    unnamed.m_gate_type = 100;
    BasicTranslationPass::lower_controlled_gate(unnamed);
    EXPECT_EQ(unnamed.gate_type(), 100);
    EXPECT_EQ(unnamed.qubits(), (std::vector<std::size_t>{3}));
}

TEST(basic_translation_pass, failures_before_translation_leave_the_dag_as_it_was) {
    // Each case must throw the exact message and leave the gates as built. Gates whose qubit or
    // angle counts do not fit their type are named by their index in the list, even when that type
    // is in the basis.
    const struct {
        const char* name;
        std::vector<QGate> gates;
        std::vector<int> basis;
        std::string message;
    } cases[] = {
        {"CNOT with a control",
         {make_gate_h(0), make_gate_cnot(0, 1).control({2})},
         {CNOT, U3},
         "BasicTranslationPass only supports one and two qubit gates."},
        {"X with two controls",
         {make_gate_x(0).control({1, 2})},
         {CNOT, U3},
         "BasicTranslationPass only supports one and two qubit gates."},
        {"plain TOFFOLI",
         {make_gate_h(0), QGate(TOFFOLI, {0, 1, 2}, {})},
         {CNOT, U3},
         "gate typeTOFFOLI cannot convert to the current basic gates"},
        {"H into MS, RPHI", {make_gate_h(0)}, {MS, RPHI}, "Cannot convert to the current basic gates"},
        // Gates whose qubits or angles do not fit their type are refused before anything reads them.
        {"X with a control and no target",
         {make_gate_h(0), QGateImplementation::implement(X, {}, {0}, {})},
         {CNOT, U3},
         "BasicTranslationPass: the X gate at position 1 has 0 target qubits; it takes 1"},
        {"X with a control and no target, X in the basis",
         {QGateImplementation::implement(X, {}, {0}, {})},
         {X, CNOT},
         "BasicTranslationPass: the X gate at position 0 has 0 target qubits; it takes 1"},
        {"H on two qubits",
         {make_gate_h(0), QGate(H, {0, 1}, {})},
         {CZ, RZ, X1},
         "BasicTranslationPass: the H gate at position 1 has 2 target qubits; it takes 1"},
        {"CNOT on one qubit",
         {QGate(CNOT, {3}, {})},
         {CZ, RZ, X1},
         "BasicTranslationPass: the CNOT gate at position 0 has 1 qubit; it takes 2"},
        {"TOFFOLI on two qubits",
         {QGate(TOFFOLI, {0, 1}, {})},
         {TOFFOLI},
         "BasicTranslationPass: the TOFFOLI gate at position 0 has 2 qubits; it takes 3"},
        {"RX without its angle",
         {QGate(RX, {0}, {})},
         {RZ, X1},
         "BasicTranslationPass: the RX gate at position 0 has 0 angles; it takes 1"},
        {"U3 with two angles",
         {make_gate_h(1), QGate(U3, {0}, {0.1, 0.2})},
         {CZ, RZ, X1},
         "BasicTranslationPass: the U3 gate at position 1 has 2 angles; it takes 3"},
        {"controlled P without its angle",
         {QGateImplementation::implement(P, {1}, {0}, {})},
         {CNOT, U3},
         "BasicTranslationPass: the P gate at position 0 has 0 angles; it takes 1"},
        {"internal controlled RX on one qubit",
         {[] {
             // An RX is relabelled with an internal one-control code, which the message shows
             // needs two qubits, while this gate has one.
             QGate g(RX, {0}, {0.3});
             g.m_gate_type = 48;
             return g;
         }()},
         {CNOT, U3},
         "BasicTranslationPass: the gate of internal type 48 (controlled RX) at position 0 has 1 qubit; it takes 2"},
        {"internal controlled U3 with one angle",
         {[] {
             QGate g = QGateImplementation::implement(U3, {1}, {0}, {0.3});
             // The gate is relabelled as the internal controlled U3 code but keeps one angle of
             // the three that code takes.
             g.m_gate_type = 54;
             return g;
         }()},
         {CNOT, U3},
         "BasicTranslationPass: the gate of internal type 54 (controlled U3) at position 0 has 1 angle; it takes 3"},
        {"a type without a name",
         {[] {
             QGate g = make_gate_x(0);
             // A code without a gate name is reported by its number.
             g.m_gate_type = 100;
             return g;
         }()},
         {CNOT, U3},
         "gate type code 100 (no name) cannot convert to the current basic gates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAGQCircuit dag = dag_of(c.gates, false);
        expect_error([&] { pass().run_on_dag(dag, basis(c.basis)); }, c.message);
        expect_same_gates(dag.get_gates(), c.gates);
    }
}

// A translation that fails part way must not cost the caller the circuit, on either path.
TEST(basic_translation_pass, a_failing_translation_leaves_the_dag_as_it_was) {
    // This three-qubit oracle is refused by the oracle translation, as the expected text shows.
    // Placed at n/2 + 7 (32 of 50, 1257 of 2500), it makes the failure fall inside the circuit
    // rather than at its start.
    const QGate wide_oracle = make_gate_oracle({0, 1, 2}, Eigen::MatrixXcd::Identity(8, 8));
    // The 2500-gate run exceeds the 2001 gates the threshold test uses for the chunked path, while
    // 50 gates stay on the serial one.
    for (std::size_t n : {std::size_t{50}, std::size_t{2500}}) {
        SCOPED_TRACE(std::to_string(n) + " gates");
        // The call uses seed n, three qubits and n gates.
        std::vector<QGate> gates = transpiler_test::random_gates(n, 3, n);
        gates[n / 2 + 7] = wide_oracle;
        DAGQCircuit dag = dag_of(gates, true);
        expect_error(
            [&] {
                pass().run_on_dag(dag, basis({CNOT, U3}));
            },
            "translate_oracle_to_cx_u4 only support two qubits oracle");
        expect_same_gates(dag.get_gates(), gates);
        // The edges built above survive, so the DAG is handed back as it was rather than
        // renumbered.
        EXPECT_FALSE(dag.vertices.front().successors.empty());
    }
}

TEST(basic_translation_pass, a_daggered_gate_comes_out_as_the_adjoint_sequence) {
    DAGQCircuit dag = dag_of({make_gate_rx(0, 0.9).dagger()}, false);
    pass().run_on_dag(dag, basis({RZ, X1}));
    const std::vector<QGate> out = dag.get_gates();
    // The adjoint of a product is the daggered factors in reverse order, so out[i] must match
    // plain[4 - i] of the plain RX translation.
    const std::vector<QGate> plain = translate_rx_to_rz_x1(make_gate_rx(0, 0.9));
    ASSERT_EQ(out.size(), 5u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_TRUE(out[i].is_dagger());
        EXPECT_EQ(out[i].gate_type(), plain[4 - i].gate_type());
        EXPECT_EQ(out[i].parameters(), plain[4 - i].parameters());
    }
}

struct BasisCase {
    const char* name;
    std::vector<int> gates;
};

const std::vector<BasisCase>& usual_bases() {
    // Four bases are built once and shared by the random and threshold tests.
    static const std::vector<BasisCase> bases = {{"CZ RZ X1", {CZ, RZ, X1}},
                                                 {"CNOT U3", {CNOT, U3}},
                                                 {"CNOT RX RY RZ", {CNOT, RX, RY, RZ}},
                                                 {"CP U3", {CP, U3}}};
    return bases;
}

// Random circuits with controlled, daggered, ORACLE, BARRIER and Measure gates: afterwards only basis
// gates (and the markers) remain, none with controls, each two-qubit gate on a pair the source already
// coupled, and the unitary is unchanged up to phase.
TEST(basic_translation_pass, random_circuits_reach_every_usual_basis) {
    transpiler_test::RandomCircuitOptions options;
    options.control_share = 0.2;
    options.dagger_share = 0.3;
    options.oracle_share = 0.05;
    options.barrier_share = 0.03;
    options.measure_share = 0.02;
    for (const BasisCase& b : usual_bases()) {
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(std::string(b.name) + ", seed " + std::to_string(seed));
            // Seeds 1 to 6 give 3, 4, 2, 3, 4 and 2 qubits.
            const std::size_t qubits = 2 + seed % 3;
            const std::vector<QGate> gates = transpiler_test::random_gates(seed, qubits, 40, options);
            // Unordered qubit pairs of every two-qubit source gate, so each two-qubit output gate
            // can be checked to act on a pair the source already coupled.
            std::set<std::set<std::size_t>> pairs;
            for (const QGate& g : gates) {
                if (g.qubits_num() == 2) {
                    const std::vector<std::size_t> q = g.qubits();
                    pairs.insert({q.begin(), q.end()});
                }
            }
            DAGQCircuit dag = dag_of(gates, false);
            pass().run_on_dag(dag, basis(b.gates));
            const std::vector<QGate> out = dag.get_gates();
            for (const QGate& g : out) {
                const int t = g.gate_type();
                // A count of one in the basis is the membership test; markers pass whatever the
                // basis is.
                EXPECT_TRUE(std::count(b.gates.begin(), b.gates.end(), t) == 1 || t == BARRIER || t == Measure) << t;
                EXPECT_TRUE(g.control_qubits().empty());
                if (g.qubits_num() == 2 && t != BARRIER) {
                    const std::vector<std::size_t> q = g.qubits();
                    EXPECT_EQ(pairs.count({q.begin(), q.end()}), 1u);
                }
            }
            // Translation may change global phase, so the unitaries are compared up to phase
            // within 1e-8.
            EXPECT_TRUE(equal_up_to_phase(dense_unitary(out, qubits), dense_unitary(gates, qubits), 1e-8));
            expect_fresh_numbering(dag);
        }
    }
}

// The chunked path gives exactly what the serial path gives: 2001 gates against the same gates
// translated as 2000 and 1 on the serial path. No ORACLE, and so no controlled RPHI, which becomes one:
// its decomposition draws random local factors.
TEST(basic_translation_pass, the_threshold_changes_nothing_in_the_result) {
    transpiler_test::RandomCircuitOptions options;
    // RPHI is left out because a controlled RPHI decomposes with random local factors, which would
    // make the two paths differ.
    for (int t : transpiler_test::all_one_qubit_types()) {
        if (t != RPHI) options.one_qubit_types.push_back(t);
    }
    options.control_share = 0.2;
    options.dagger_share = 0.3;
    // Seed 42 gives five qubits and 2001 gates, one more than the head run on its own below.
    const std::vector<QGate> gates = transpiler_test::random_gates(42, 5, 2001, options);
    for (const BasisCase& b : usual_bases()) {
        SCOPED_TRACE(b.name);
        DAGQCircuit chunked = dag_of(gates, false);
        pass().run_on_dag(chunked, basis(b.gates));

        // The serial reference translates the first 2000 gates and the last gate as separate DAGs
        // and then concatenates them.
        DAGQCircuit head = dag_of({gates.begin(), gates.begin() + 2000}, false);
        DAGQCircuit tail = dag_of({gates.back()}, false);
        pass().run_on_dag(head, basis(b.gates));
        pass().run_on_dag(tail, basis(b.gates));
        std::vector<QGate> serial = head.get_gates();
        const std::vector<QGate> last = tail.get_gates();
        serial.insert(serial.end(), last.begin(), last.end());

        // The comparison is field by field, not just by unitary, so the chunked path must
        // reproduce the serial gates exactly.
        expect_same_gates(chunked.get_gates(), serial);
        expect_fresh_numbering(chunked);
    }
}

}  // namespace
