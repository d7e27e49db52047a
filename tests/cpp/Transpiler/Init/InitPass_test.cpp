/*
 * Tests InitPass, which replaces every gate on three or more qubits by gates on at most two, along
 * two routes. One route rewrites a DAGQCircuit in place (run_on_dag, decompose_gates); the other
 * rebuilds a QCircuit, opening nested, daggered and controlled parts (decompose_circuit, operate).
 * Dense five-qubit unitaries of input and output are compared exactly or up to a global phase.
 * Other tests check the replacement sizes and that barriers and small gates are left alone. The
 * rest check the error a gate gets when its qubits or angles do not fit its type, and that the DAG
 * is unchanged after a failure.
 */
#include "Transpiler/Init/InitPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "DenseSimulator.h"
#include "ErrorLineExpect.h"
#include "RandomCircuits.h"
#include "Transpiler/DefaultPasses.h"

namespace {

using namespace Zelqor3;
using transpiler_test::dense_unitary;
using transpiler_test::equal_exactly;
using transpiler_test::equal_up_to_phase;

// Every dense unitary is built on five qubits, so no gate here may touch qubit 5 or above.
constexpr std::size_t kQubits = 5;

// Builds a gate of a type with the given targets, controls and angles, then sets its dagger flag;
// no check of sizes is made here, so the malformed cases below can be built with it.
QGate gate(int type, std::vector<std::size_t> targets, std::vector<std::size_t> controls,
           std::vector<double> angles = {}, bool dagger = false) {
    QGate g = QGateImplementation::implement(type, std::move(targets), std::move(controls), angles);
    g.set_dagger(dagger);
    return g;
}

// The oracle's matrix is a random unitary whose size is 2 to the number of targets, drawn from the
// seed, so each seed gives a fixed matrix; the controls are added after.
QGate oracle(std::vector<std::size_t> targets, std::vector<std::size_t> controls, std::uint64_t seed,
             bool dagger = false) {
    const Eigen::MatrixXcd u = transpiler_test::random_unitary(seed, Eigen::Index(1) << targets.size());
    QGate g = make_gate_oracle(targets, u).control(controls);
    g.set_dagger(dagger);
    return g;
}

// Takes the gates out of the DAG in the order it keeps them.
std::vector<QGate> gates_of(DAGQCircuit& dag) { return dag.get_gates(); }

// Barriers are skipped because they may span any number of qubits; every other gate must be on at
// most two.
void expect_small(const std::vector<QGate>& gates) {
    for (const QGate& g : gates) {
        if (g.gate_type() != BARRIER) {
            EXPECT_LE(g.qubits_num(), 2u) << g.m_name;
        }
    }
}

struct LargeGateCase {
    std::string name;
    QGate gate;
};

// Gates on three to five qubits of every kind the DAG route distinguishes, controlled and daggered.
std::vector<LargeGateCase> large_gates() {
    // One shared angle is used for the single-angle gates; U3, CU, RPHI and U4 get their own
    // angles.
    const double a = 0.83;
    return {
        {"X with 2 controls", gate(X, {0}, {3, 1})},
        {"X with 4 controls, daggered", gate(X, {2}, {0, 4, 1, 3}, {}, true)},
        {"Z with 2 controls", gate(Z, {4}, {0, 2})},
        {"P with 3 controls, daggered", gate(P, {1}, {4, 0, 2}, {a}, true)},
        {"RX with 2 controls", gate(RX, {0}, {1, 2}, {a})},
        {"RY with 3 controls, daggered", gate(RY, {3}, {1, 0, 2}, {a}, true)},
        {"RZ with 4 controls", gate(RZ, {2}, {4, 3, 1, 0}, {a})},
        {"CNOT with a control", gate(CNOT, {2, 0}, {1})},
        {"CNOT with 2 controls, daggered", gate(CNOT, {0, 3}, {4, 1}, {}, true)},
        {"CZ with 2 controls", gate(CZ, {1, 4}, {0, 2})},
        {"CU with a control, daggered", gate(CU, {3, 1}, {0}, {0.3, -1.2, 0.7, 2.1}, true)},
        {"CP with 2 controls", gate(CP, {0, 2}, {3, 4}, {a})},
        {"RZZ with a control", gate(RZZ, {1, 2}, {0}, {a})},
        {"RXX with 2 controls, daggered", gate(RXX, {2, 0}, {1, 3}, {a}, true)},
        {"RYY with a control", gate(RYY, {3, 4}, {2}, {a})},
        {"RZX with 2 controls", gate(RZX, {4, 0}, {1, 2}, {a})},
        {"SWAP with a control", gate(SWAP, {0, 2}, {1})},
        {"SWAP with 2 controls, daggered", gate(SWAP, {4, 1}, {0, 3}, {}, true)},
        {"ISWAP with a control", gate(ISWAP, {0, 1}, {2})},
        {"SQISWAP with 2 controls, daggered", gate(SQISWAP, {3, 1}, {0, 4}, {}, true)},
        {"MS with a control", gate(MS, {2, 3}, {0})},
        {"H with 3 controls", gate(H, {1}, {0, 2, 4})},
        {"U3 with 2 controls, daggered", gate(U3, {0}, {2, 3}, {0.4, 1.9, -0.8}, true)},
        {"RPHI with 2 controls", gate(RPHI, {4}, {3, 2}, {0.6, 0.2})},
        {"U4 with 2 controls", gate(U4, {2}, {0, 1}, {0.5, 0.1, -0.9, 1.3})},
        {"S with 2 controls, daggered", gate(S, {1}, {4, 3}, {}, true)},
        {"ORACLE on 3 qubits", oracle({0, 3, 1}, {}, 1)},
        {"ORACLE on 3 qubits, daggered", oracle({4, 2, 0}, {}, 2, true)},
        {"ORACLE on 1 qubit with 2 controls", oracle({2}, {0, 4}, 3)},
        {"ORACLE on 2 qubits with a control", oracle({1, 3}, {0}, 4)},
        {"ORACLE on 2 qubits with 2 controls, daggered", oracle({3, 0}, {2, 4}, 5, true)},
        {"ORACLE on 3 qubits with a control", oracle({4, 0, 2}, {1}, 6)},
    };
}

// The DAG route: every gate is replaced exactly, the controlled phase of the many-target
// decompositions included; only the uncontrolled ORACLE keeps its unitary up to a global phase.
TEST(init_pass, dag_route_replaces_every_large_gate_exactly) {
    // Each large gate sits between an H on qubit 0 and a CNOT on qubits 1, 2, so the test also
    // sees that the gates around it keep their place.
    for (const LargeGateCase& c : large_gates()) {
        SCOPED_TRACE(c.name);
        DAGQCircuit dag;
        dag.append_gates({make_gate_h(0), c.gate, make_gate_cnot(1, 2)}, false);
        default_init_pass().run_on_dag(dag, TranspilationParameter());
        const std::vector<QGate> out = gates_of(dag);
        expect_small(out);
        const Eigen::MatrixXcd expected = dense_unitary({make_gate_h(0), c.gate, make_gate_cnot(1, 2)}, kQubits);
        const Eigen::MatrixXcd actual = dense_unitary(out, kQubits);
        // Only an ORACLE with no controls is compared up to phase; every other case must match
        // including the phase.
        if (c.gate.gate_type() == ORACLE && c.gate.control_qubits().empty()) {
            EXPECT_TRUE(equal_up_to_phase(actual, expected, 1e-8));
        } else {
            EXPECT_TRUE(equal_exactly(actual, expected, 1e-8));
        }
        // After the rewrite, vertex ids must run 0, 1, 2, ... in list order.
        std::uint64_t id = 0;
        for (const DAGVertex& v : dag.vertices) EXPECT_EQ(v.id, id++);
        EXPECT_EQ(out.front().gate_type(), H);
        EXPECT_EQ(out.back().gate_type(), CNOT);
    }
}

// The circuit route, on the same gates plus a plain TOFFOLI, inside nested, daggered and controlled
// circuits.
TEST(init_pass, circuit_route_keeps_the_unitary) {
    // Two TOFFOLI cases are added only for this route; a plain TOFFOLI fails on the DAG route.
    std::vector<LargeGateCase> cases = large_gates();
    cases.push_back({"plain TOFFOLI", QGate(TOFFOLI, {3, 0, 2}, {})});
    cases.push_back({"TOFFOLI with a control", QGate(TOFFOLI, {0, 1, 2}, {}).control({4})});
    for (const LargeGateCase& c : cases) {
        SCOPED_TRACE(c.name);
        QCircuit inner;
        inner.append_gate(make_gate_t(0));
        inner.append_gate(c.gate);
        QCircuit outer;
        outer.append_gate(make_gate_h(1));
        // The inner circuit is added daggered, so the route has to reverse and invert it before
        // decomposing.
        outer.append_circuit(inner.dagger());
        const QCircuit result = InitPass::decompose_circuit(outer);
        const std::vector<QGate> out = result.expanded_gates(false);
        expect_small(out);
        // The result has no dagger segments and no control scopes left; every gate comes out on
        // its own.
        EXPECT_TRUE(result.m_dagger_segments.empty());
        EXPECT_TRUE(result.m_control_scopes.empty());
        EXPECT_TRUE(equal_up_to_phase(dense_unitary(out, kQubits), dense_unitary(outer, kQubits), 1e-8));

        // operate takes the same circuit into a DAG, and its gates must keep the unitary up to
        // phase as well.
        DAGQCircuit dag = default_init_pass().operate(outer, TranspilationParameter());
        EXPECT_TRUE(equal_up_to_phase(dense_unitary(gates_of(dag), kQubits), dense_unitary(outer, kQubits), 1e-8));
    }
}

TEST(init_pass, both_routes_on_random_circuits) {
    transpiler_test::RandomCircuitOptions options;
    options.control_share = 0.2;
    options.dagger_share = 0.3;
    options.oracle_share = 0.05;
    const std::vector<LargeGateCase> large = large_gates();
    // Each seed gives 30 random gates on five qubits, about a fifth controlled, three tenths
    // daggered and one in twenty an oracle.
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<QGate> gates = transpiler_test::random_gates(seed, kQubits, 30, options);
        // Four large gates go in at positions 7i + seed. For seed 1 (32 large gates) the positions
        // are 1, 8, 15, 22 and the picks are large gates 5, 12, 19, 26.
        for (std::size_t i = 0; i < 4; ++i) {
            gates.insert(gates.begin() + static_cast<std::ptrdiff_t>(7 * i + seed),
                         large[(seed * 5 + i * 7) % large.size()].gate);
        }
        const Eigen::MatrixXcd expected = dense_unitary(gates, kQubits);

        // The same gate list goes through both routes and each result is compared with the one
        // expected unitary.
        DAGQCircuit dag;
        dag.append_gates(gates, false);
        default_init_pass().run_on_dag(dag, TranspilationParameter());
        const std::vector<QGate> dag_out = gates_of(dag);
        expect_small(dag_out);
        EXPECT_TRUE(equal_up_to_phase(dense_unitary(dag_out, kQubits), expected, 1e-8));

        QCircuit circuit;
        for (const QGate& g : gates) circuit.append_gate(g);
        const std::vector<QGate> circuit_out = InitPass::decompose_circuit(circuit).expanded_gates(false);
        expect_small(circuit_out);
        EXPECT_TRUE(equal_up_to_phase(dense_unitary(circuit_out, kQubits), expected, 1e-8));
    }
}

TEST(init_pass, the_stated_replacement_sizes) {
    const struct {
        const char* name;
        QGate gate;
        std::size_t count;
    } cases[] = {
        {"CNOT with one control", gate(CNOT, {1, 2}, {0}), 15},
        {"daggered CNOT with one control", gate(CNOT, {1, 2}, {0}, {}, true), 15},
        {"SWAP with one control", gate(SWAP, {1, 2}, {0}), 45},
        {"RZ with two controls", gate(RZ, {2}, {0, 1}, {0.4}), 8},
        {"Z with two controls", gate(Z, {2}, {0, 1}), 10},
    };
    // Each case is decomposed alone, so the vertex count is the size of that gate's replacement:
    // 15 for a controlled CNOT, daggered or not, 45 for a controlled SWAP, 8 for RZ and 10 for Z
    // with two controls.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAGQCircuit dag;
        dag.append_gate(c.gate);
        InitPass::decompose_gates(dag);
        EXPECT_EQ(dag.vertices.size(), c.count);
    }
    // the controlled CNOT is the Toffoli sequence on (control, CNOT control, CNOT target)
    DAGQCircuit dag;
    dag.append_gate(gate(CNOT, {1, 2}, {0}));
    InitPass::decompose_gates(dag);
    // The controlled CNOT on targets {1, 2} begins with an H on qubit 2, the CNOT's second target.
    EXPECT_EQ(dag.vertices.front().gate.gate_type(), H);
    EXPECT_EQ(dag.vertices.front().gate.target_qubits(), std::vector<std::size_t>{2});
    // and edges are built
    EXPECT_FALSE(dag.vertices.front().successors.empty());

    QCircuit toffoli;
    toffoli.append_gate(QGate(TOFFOLI, {0, 1, 2}, {}));
    // A plain TOFFOLI on the circuit route also becomes 15 gates.
    EXPECT_EQ(InitPass::decompose_circuit(toffoli).expanded_gates(false).size(), 15u);
}

// A barrier, an uncontrolled ISWAP and an RZ with one control are each at most two qubits or a
// barrier, and must come back unchanged.
TEST(init_pass, barriers_and_small_gates_stay) {
    const std::vector<QGate> gates = {QGate(BARRIER, {0, 1, 2}, {}), gate(ISWAP, {0, 1}, {}),
                                      make_gate_rz(2, 0.2).control({1})};
    DAGQCircuit dag;
    dag.append_gates(gates, false);
    InitPass::decompose_gates(dag);
    const std::vector<QGate> out = dag.get_gates();
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].gate_type(), gates[i].gate_type());
        // Type and qubits are compared position by position, so the order is kept as well.
        EXPECT_EQ(out[i].qubits(), gates[i].qubits());
    }
    QCircuit circuit;
    for (const QGate& g : gates) circuit.append_gate(g);
    EXPECT_EQ(InitPass::decompose_circuit(circuit).expanded_gates(false).size(), 3u);
}

TEST(init_pass, a_plain_toffoli_in_the_dag_fails_and_leaves_it_unchanged) {
    // The controlled CNOT comes first and could be decomposed, yet the plain TOFFOLI after it
    // makes the whole call fail.
    const std::vector<QGate> gates = {gate(CNOT, {1, 2}, {0}), QGate(TOFFOLI, {0, 1, 2}, {})};
    DAGQCircuit dag;
    dag.append_gates(gates, false);
    try {
        default_init_pass().run_on_dag(dag, TranspilationParameter());
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Expected a 4x4 matrix for target.");
    }
    const std::vector<QGate> out = dag.get_gates();
    // Both gates are still there and undecomposed: nothing of the work done before the failure is
    // kept.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].gate_type(), CNOT);
    EXPECT_EQ(out[1].gate_type(), TOFFOLI);
}

// Everything a test can see of a DAG: each vertex's id, gate and edges (by id), in list order.
std::vector<std::string> snapshot(const DAGQCircuit& dag) {
    // Angles go through std::to_string, which keeps six decimals, so angles closer than that
    // compare equal here.
    std::vector<std::string> lines;
    for (const DAGVertex& v : dag.vertices) {
        const QGate& g = v.gate;
        std::string line = std::to_string(v.id) + " type " + std::to_string(g.gate_type()) + " targets";
        for (std::size_t q : g.target_qubits()) line += " " + std::to_string(q);
        line += " controls";
        for (std::size_t q : g.control_qubits()) line += " " + std::to_string(q);
        line += " angles";
        for (double a : g.parameters()) line += " " + std::to_string(a);
        line += g.is_dagger() ? " dagger" : "";
        line += " after";
        // Edges are written as neighbour ids, so a rebuilt edge set shows up even when the gates
        // stay the same.
        for (const DAGVertex* p : v.predecessors) line += " " + std::to_string(p->id);
        line += " before";
        for (const DAGVertex* s : v.successors) line += " " + std::to_string(s->id);
        lines.push_back(line);
    }
    return lines;
}

struct MalformedCase {
    const char* name;
    QGate gate;
    // The position in each message is 3 because the test puts the malformed gate fourth, counting
    // from 0.
    std::string message;  // for the gate in position 3
};

// Large gates whose qubits or angles do not fit their type, with the refusal each gets in position 3.
std::vector<MalformedCase> malformed_gates() {
    // The angle given where some are present but too few.
    const double a = 0.4;
    // With one target the count reads "1 target qubit"; the uncontrolled three-qubit CZ reads "3
    // qubits" and the controlled one "3 target qubits".
    return {
        {"CP with a control and no angle", gate(CP, {1, 2}, {0}),
         "InitPass: the CP gate at position 3 has 0 angles; it takes 1"},
        {"RX with two controls and no angle", gate(RX, {2}, {0, 1}),
         "InitPass: the RX gate at position 3 has 0 angles; it takes 1"},
        {"CNOT with one target and two controls", gate(CNOT, {2}, {0, 1}),
         "InitPass: the CNOT gate at position 3 has 1 target qubit; it takes 2"},
        {"X with three controls and no target", gate(X, {}, {0, 1, 2}),
         "InitPass: the X gate at position 3 has 0 target qubits; it takes 1"},
        {"P with two controls and no angle", gate(P, {0}, {1, 2}),
         "InitPass: the P gate at position 3 has 0 angles; it takes 1"},
        {"U3 with two controls and two angles", gate(U3, {0}, {1, 2}, {a, a}),
         "InitPass: the U3 gate at position 3 has 2 angles; it takes 3"},
        {"CU with a control and three angles", gate(CU, {1, 2}, {0}, {a, a, a}),
         "InitPass: the CU gate at position 3 has 3 angles; it takes 4"},
        {"RZZ with a control and no angle", gate(RZZ, {1, 2}, {0}),
         "InitPass: the RZZ gate at position 3 has 0 angles; it takes 1"},
        {"RZZ with one target and two controls", gate(RZZ, {2}, {0, 1}, {a}),
         "InitPass: the RZZ gate at position 3 has 1 target qubit; it takes 2"},
        {"SWAP with one target and two controls", gate(SWAP, {0}, {1, 2}),
         "InitPass: the SWAP gate at position 3 has 1 target qubit; it takes 2"},
        // Read as a one-qubit gate, it would be decomposed into something else.
        {"ISWAP with one target and two controls", gate(ISWAP, {2}, {0, 1}),
         "InitPass: the ISWAP gate at position 3 has 1 target qubit; it takes 2"},
        {"TOFFOLI with one target and two controls", gate(TOFFOLI, {2}, {0, 1}),
         "InitPass: the TOFFOLI gate at position 3 has 1 target qubit; it takes 3"},
        // Decomposed on their first target alone, these would lose the others.
        {"X on two targets with a control", gate(X, {1, 2}, {0}),
         "InitPass: the X gate at position 3 has 2 target qubits; it takes 1"},
        {"CZ on three targets", QGate(CZ, {0, 1, 2}, {}),
         "InitPass: the CZ gate at position 3 has 3 qubits; it takes 2"},
        {"CZ on three targets with a control", gate(CZ, {0, 1, 2}, {3}),
         "InitPass: the CZ gate at position 3 has 3 target qubits; it takes 2"},
    };
}

// A gate whose qubits or angles do not fit its type is named, with what it has against what it takes, before
// the DAG changes. A well-formed large gate stands before it, so its replacement has been worked out already.
TEST(init_pass, a_gate_that_does_not_fit_its_type_is_named_and_the_dag_left_as_it_was) {
    // The list is H, CNOT, a controlled CNOT, the malformed gate, CNOT, H, so the malformed gate
    // is at position 3.
    for (const MalformedCase& c : malformed_gates()) {
        SCOPED_TRACE(c.name);
        DAGQCircuit dag;
        dag.append_gates({make_gate_h(0), make_gate_cnot(0, 1), gate(CNOT, {1, 2}, {3}), c.gate, make_gate_cnot(1, 2),
                          make_gate_h(2)},
                         false);
        // build() is called first so the snapshot holds the edges as well, and a rebuild during
        // the failed run would show up.
        dag.build();
        const std::vector<std::string> before = snapshot(dag);
        // The pass must throw with the case's message and leave vertices, ids, gates and edges as
        // they were.
        expect_runtime_error([&] { default_init_pass().run_on_dag(dag, TranspilationParameter()); }, c.message, "");
        EXPECT_EQ(snapshot(dag), before);
    }
}

// The circuit route refuses the same gates with the same words, the position being the gate's place in the
// circuit's flat gate list (nested circuits opened).
TEST(init_pass, the_circuit_route_names_a_gate_that_does_not_fit_its_type) {
    for (const MalformedCase& c : malformed_gates()) {
        SCOPED_TRACE(c.name);
        // The flat list is H (0), the inner CNOT (1), the controlled CNOT (2) and the malformed
        // gate (3), so the nested circuit is counted gate by gate.
        QCircuit inner;
        inner.append_gate(make_gate_cnot(0, 1));
        inner.append_gate(gate(CNOT, {1, 2}, {3}));
        QCircuit circuit;
        circuit.append_gate(make_gate_h(0));
        circuit.append_circuit(inner);
        circuit.append_gate(c.gate);
        circuit.append_gate(make_gate_cnot(1, 2));
        circuit.append_gate(make_gate_h(2));
        expect_runtime_error([&] { InitPass::decompose_circuit(circuit); }, c.message, "");
        // operate must give the same message as decompose_circuit for the same circuit.
        expect_runtime_error([&] { default_init_pass().operate(circuit, TranspilationParameter()); }, c.message, "");

        QCircuit alone;
        alone.append_gate(c.gate);
        std::string first = c.message;
        // "position 3" is ten characters long, so the replace gives the same message with
        // "position 0" for the gate on its own.
        first.replace(first.find("position 3"), 10, "position 0");
        expect_runtime_error([&] { default_init_pass().operate(alone, TranspilationParameter()); }, first, "");
        DAGQCircuit dag;
        dag.append_gate(c.gate);
        // On its own in a DAG the gate gets the same message with position 0.
        expect_runtime_error([&] { default_init_pass().run_on_dag(dag, TranspilationParameter()); }, first, "");
    }
}

// Only what the decompositions read is checked: a BARRIER whose qubits are all controls stays (nothing reads a
// target of it), and an angle to spare is no fault.
TEST(init_pass, a_barrier_on_controls_alone_stays_and_a_spare_angle_is_no_fault) {
    // The barrier's three qubits are all controls, and the RX carries two angles where one is
    // read.
    const std::vector<QGate> gates{gate(BARRIER, {}, {0, 1, 2}), gate(RX, {2}, {0, 1}, {0.3, 0.9}), make_gate_h(0)};
    DAGQCircuit dag;
    dag.append_gates(gates, false);
    default_init_pass().run_on_dag(dag, TranspilationParameter());
    QCircuit circuit;
    for (const QGate& g : gates) circuit.append_gate(g);
    const struct {
        const char* route;
        std::vector<QGate> out;
    } routes[] = {
        {"DAG", gates_of(dag)},
        {"circuit", InitPass::decompose_circuit(circuit).expanded_gates(false)},
    };
    for (const auto& r : routes) {
        SCOPED_TRACE(r.route);
        ASSERT_GE(r.out.size(), 3u);
        // The barrier stays first, with its controls still {0, 1, 2}.
        EXPECT_EQ(r.out.front().gate_type(), BARRIER);
        EXPECT_EQ(r.out.front().control_qubits(), (std::vector<std::size_t>{0, 1, 2}));
        const std::vector<QGate> rest(r.out.begin() + 1, r.out.end());
        expect_small(rest);
        // The rest must equal an RX with its first angle only, 0.3, so the spare 0.9 is ignored.
        EXPECT_TRUE(equal_exactly(dense_unitary(rest, 3),
                                  dense_unitary({gate(RX, {2}, {0, 1}, {0.3}), make_gate_h(0)}, 3), 1e-8));
    }
}

// An inner circuit of T(0) and H(1) with a control on 2, added daggered after X(0), has no large
// gate; the result must still come back as three plain items.
TEST(init_pass, a_circuit_without_large_gates_comes_back_flat) {
    QCircuit inner;
    inner.append_gate(make_gate_t(0));
    inner.append_gate(make_gate_h(1));
    inner.add_controls({2});
    QCircuit outer;
    outer.append_gate(make_gate_x(0));
    outer.append_circuit(inner.dagger());
    const QCircuit result = InitPass::decompose_circuit(outer);
    ASSERT_EQ(result.m_items.size(), 3u);
    const std::vector<QGate> out = result.expanded_gates(false);
    // Daggering reverses the inner gates, so the H dagger with control 2 comes second and the T
    // dagger last.
    EXPECT_EQ(out[1].gate_type(), H);
    EXPECT_TRUE(out[1].is_dagger());
    EXPECT_EQ(out[1].control_qubits(), std::vector<std::size_t>{2});
    EXPECT_TRUE(out[2].is_dagger());
    // With nothing decomposed, the result matches the input exactly, phase included, within 1e-12.
    EXPECT_TRUE(equal_exactly(dense_unitary(out, 3), dense_unitary(outer, 3), 1e-12));
}

}  // namespace
