/*
 * Tests QCircuit, whose items are gates and nested circuits. add_controls opens a scope over the
 * items appended before it, toggle_dagger covers the items present at that moment, and
 * expanded_gates flattens all of it into a gate list. Gates are rendered as strings by describe so
 * expansions compare and print readably. inverse_of derives the expected dagger from the forward
 * expansion. The tests follow qubit order and register size, control scopes and their refusals,
 * dagger segments, clearing, the two-qubit filter and random circuits.
 */
#include "Core/QuantumCircuit/QCircuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"

using namespace Zelqor3;

namespace {

using Qubits = std::vector<std::size_t>;

// One gate as "NAME t,t | c,c | dag": enough to compare expansions and to read a failure.
std::string describe(const QGate& gate) {
    std::string text = gate.m_name;
    // Targets follow the name after a space and are separated by commas, e.g. "CNOT 0,1".
    for (std::size_t i = 0; i < gate.m_target_qubits.size(); ++i) {
        text += (i == 0 ? " " : ",") + std::to_string(gate.m_target_qubits[i]);
    }
    // The control part appears only when controls exist, so an uncontrolled daggered gate reads "X
    // 0 | dag".
    if (!gate.m_control_qubits.empty()) {
        text += " |";
        for (std::size_t i = 0; i < gate.m_control_qubits.size(); ++i) {
            text += (i == 0 ? " " : ",") + std::to_string(gate.m_control_qubits[i]);
        }
    }
    if (gate.m_dagger) {
        text += " | dag";
    }
    return text;
}

std::vector<std::string> expansion(const QCircuit& circuit, bool two_qubit_only = false) {
    std::vector<std::string> out;
    for (const QGate& gate : circuit.expanded_gates(two_qubit_only)) {
        out.push_back(describe(gate));
    }
    return out;
}

// What the dagger of a gate sequence must be: the sequence reversed, each gate daggered.
std::vector<std::string> inverse_of(const QCircuit& circuit) {
    // Reverses the expansion and flips each gate's dagger flag, giving the inverse of the sequence
    // to compare with a daggered circuit.
    std::vector<QGate> gates = circuit.expanded_gates(false);
    std::reverse(gates.begin(), gates.end());
    std::vector<std::string> out;
    for (QGate& gate : gates) {
        out.push_back(describe(gate.toggle_dagger()));
    }
    return out;
}

using Strings = std::vector<std::string>;

// Returns the runtime_error text, or "no exception" when nothing was thrown, so a missing refusal
// shows up as a mismatched string. Other exception types propagate.
std::string illegal_control_text(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no exception";
}

}  // namespace

TEST(qcircuit, construction) {
    QCircuit empty;
    EXPECT_TRUE(empty.m_items.empty());
    EXPECT_EQ(empty.m_register.m_size, 0u);
    EXPECT_TRUE(empty.qubits().empty());
    EXPECT_TRUE(empty.expanded_gates(false).empty());
    // Default names start with "QCircuit_", and each construction draws a different name.
    EXPECT_EQ(empty.m_name.rfind("QCircuit_", 0), 0u);

    QCircuit next;
    EXPECT_NE(next.m_name, empty.m_name);
    // Copy construction and copy assignment both carry the name over rather than drawing a new
    // one.
    QCircuit copy(next);
    EXPECT_EQ(copy.m_name, next.m_name);
    empty = next;
    EXPECT_EQ(empty.m_name, next.m_name);

    // A size makes qubits 0 to 2 part of the circuit without any gate, and room for 300 items is
    // reserved.
    QCircuit sized(3);
    EXPECT_EQ(sized.qubits(), (Qubits{0, 1, 2}));
    EXPECT_EQ(sized.m_register.m_size, 3u);
    EXPECT_GE(sized.m_items.capacity(), 300u);
    sized.append_gate(make_gate_x(5));
    EXPECT_EQ(sized.qubits(), (Qubits{0, 1, 2, 5}));
    // The register size follows the highest qubit plus one, 6 here, not the count of qubits used,
    // which is 4.
    EXPECT_EQ(sized.m_register.m_size, 6u);
}

TEST(qcircuit, qubits_in_order_of_first_use) {
    QCircuit circuit;
    // A gate's controls are recorded before its targets, so qubit 4 precedes 2.
    circuit.append_gate(make_gate_x(2).control(Qubits{4})).append_gate(make_gate_h(0));
    EXPECT_EQ(circuit.qubits(), (Qubits{4, 2, 0}));
    EXPECT_EQ(circuit.m_register.m_size, 5u);

    QCircuit inner;
    inner.append_gate(make_gate_cnot(6, 2));
    // Controls added to a circuit are placed ahead of its gate qubits, so inner lists 9, 6, 2.
    // Appending adds only 9 and 6, since 2 is already known.
    inner.add_controls({9});
    circuit.append_circuit(inner);
    EXPECT_EQ(circuit.qubits(), (Qubits{4, 2, 0, 9, 6}));
    EXPECT_EQ(circuit.m_register.m_size, 10u);

    // Clearing keeps what the items used.
    circuit.clear_items();
    EXPECT_EQ(circuit.qubits(), (Qubits{4, 2, 0, 9, 6}));
}

TEST(qcircuit, expansion_order_and_nesting) {
    QCircuit inner;
    inner.append_gate(make_gate_rx(1, 0.5)).append_gate(make_gate_cnot(1, 2));
    QCircuit outer;
    outer.append_gate(make_gate_h(0)).append_circuit(inner).append_gate(make_gate_x(3));
    QCircuit top;
    top.append_circuit(outer).append_gate(make_gate_t(4));

    // Nested circuits expand depth-first in append order.
    EXPECT_EQ(expansion(top), (Strings{"H 0", "RX 1", "CNOT 1,2", "X 3", "T 4"}));
    // Expansion works on a copy.
    EXPECT_EQ(std::get<QCircuit>(top.m_items[0]).m_items.size(), 3u);
}

TEST(qcircuit, control_scopes) {
    QCircuit circuit;
    circuit.append_gate(make_gate_h(0)).append_gate(make_gate_cnot(0, 1));
    // The scope covers only the two items already present.
    circuit.add_controls({7});
    // The control moves ahead of the gate qubits in the list.
    EXPECT_EQ(circuit.qubits(), (Qubits{7, 0, 1}));
    circuit.append_gate(make_gate_x(1));
    // X is appended after the scope opened, so it gets no control.
    EXPECT_EQ(expansion(circuit), (Strings{"H 0 | 7", "CNOT 0,1 | 7", "X 1"}));

    // A later control covers all three items and stands in the older scope too.
    circuit.add_controls({8});
    // Controls are listed oldest scope first, 7 before 8.
    EXPECT_EQ(expansion(circuit), (Strings{"H 0 | 7,8", "CNOT 0,1 | 7,8", "X 1 | 8"}));
    EXPECT_EQ(circuit.qubits(), (Qubits{7, 8, 0, 1}));

    // Given twice in one call: both accepted, each gate carries it once.
    QCircuit twice;
    twice.append_gate(make_gate_x(0));
    twice.add_controls({5, 5});
    // The scope stores the list as given, duplicates included, while the expanded gate names 5
    // once.
    EXPECT_EQ(twice.m_control_scopes.front().controls, (Qubits{5, 5}));
    EXPECT_EQ(expansion(twice), (Strings{"X 0 | 5"}));

    // An empty list opens no scope.
    twice.add_controls({});
    EXPECT_EQ(twice.m_control_scopes.size(), 1u);

    // On an empty circuit the scope covers nothing but the qubit is taken.
    QCircuit empty;
    empty.add_controls({3});
    empty.append_gate(make_gate_x(0));
    // A scope opened before any item still puts its control at the front.
    EXPECT_EQ(empty.qubits(), (Qubits{3, 0}));
    EXPECT_EQ(expansion(empty), (Strings{"X 0"}));
    // A qubit the circuit already holds, here as a control, is refused as a new control.
    EXPECT_EQ(illegal_control_text([&] { empty.add_controls({3}); }), "You have set an illegal control qubit 3.");
}

TEST(qcircuit, refused_control_leaves_circuit_unchanged) {
    QCircuit circuit;
    circuit.append_gate(make_gate_x(1)).append_gate(make_gate_h(0));
    circuit.add_controls({6});
    circuit.append_gate(make_gate_h(2));
    const auto scopes_before = circuit.m_control_scopes;

    // 9 is acceptable but 1 is not: neither may be recorded, nor a scope opened.
    EXPECT_EQ(illegal_control_text([&] { circuit.add_controls({9, 1}); }), "You have set an illegal control qubit 1.");
    ASSERT_EQ(circuit.m_control_scopes.size(), scopes_before.size());
    EXPECT_EQ(circuit.m_control_scopes[0].controls, scopes_before[0].controls);
    EXPECT_EQ(circuit.qubits(), (Qubits{6, 1, 0, 2}));
    // The existing scope still covers the first two items only.
    EXPECT_EQ(expansion(circuit), (Strings{"X 1 | 6", "H 0 | 6", "H 2"}));

    QCircuit sized(2);
    // Qubits from the size count as held, so both are refused though no gate touches them.
    for (std::size_t q : {0, 1}) {
        SCOPED_TRACE(q);
        EXPECT_EQ(illegal_control_text([&] { sized.add_controls({q}); }),
                  "You have set an illegal control qubit " + std::to_string(q) + ".");
    }
    EXPECT_TRUE(sized.m_control_scopes.empty());
}

TEST(qcircuit, dagger_examples) {
    struct Case {
        const char* name;
        std::function<QCircuit()> build;
        Strings expected;
    };
    const QGate a = make_gate_x(0), b = make_gate_h(1), c = make_gate_t(2);
    const std::vector<Case> cases = {
        {"two gates",
         [&] {
             QCircuit q;
             // H is appended already daggered, so daggering the circuit turns it back to plain H.
             q.append_gate(a).append_gate(QGate(b).toggle_dagger());
             return q.toggle_dagger();
         },
         {"H 1", "X 0 | dag"}},
        {"daggered run, then appends",
         [&] {
             QCircuit q;
             // The first toggle covers only X, so the second toggle flips X back to plain while H
             // and T get one flip each.
             q.append_gate(a).toggle_dagger();
             q.append_gate(b).append_gate(c);
             return q.toggle_dagger();
         },
         {"T 2 | dag", "H 1 | dag", "X 0"}},
        {"undone run, then append",
         [&] {
             QCircuit q;
             // Two toggles over the same item cancel, so X ends with a single dagger like the H
             // appended later.
             q.append_gate(a).toggle_dagger().toggle_dagger();
             q.append_gate(b);
             return q.toggle_dagger();
         },
         {"H 1 | dag", "X 0 | dag"}},
        {"nested circuit under dagger and controls",
         [&] {
             QCircuit inner;
             inner.append_gate(a).append_gate(b);
             QCircuit q;
             // The nested circuit's gates take the outer control, are reversed, and are daggered.
             q.append_circuit(inner).add_controls({5});
             return q.toggle_dagger();
         },
         {"H 1 | 5 | dag", "X 0 | 5 | dag"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(expansion(test.build()), test.expected);
    }
}

TEST(qcircuit, dagger_copy_leaves_circuit_alone) {
    QCircuit circuit;
    circuit.append_gate(make_gate_x(0)).append_gate(make_gate_h(1));
    const Strings before = expansion(circuit);
    // dagger() returns a daggered copy with the same name and leaves the original's dagger records
    // empty.
    const QCircuit daggered = circuit.dagger();
    EXPECT_EQ(daggered.m_name, circuit.m_name);
    EXPECT_EQ(expansion(circuit), before);
    EXPECT_EQ(circuit.m_dagger_covered, 0u);
    EXPECT_TRUE(circuit.m_dagger_segments.empty());
    EXPECT_EQ(expansion(daggered), inverse_of(circuit));
    // Daggering twice restores the forward expansion exactly.
    EXPECT_EQ(expansion(daggered.dagger()), before);
}

// A control scope over the first items only must stay with those items when the order is reversed.
TEST(qcircuit, dagger_with_partial_control_scope) {
    QCircuit circuit;
    circuit.append_gate(make_gate_h(0)).append_gate(make_gate_x(1));
    circuit.add_controls({7});
    circuit.append_gate(make_gate_rz(2, 0.25));
    circuit.add_controls({8});
    circuit.append_gate(make_gate_s(3));
    const Strings forward = expansion(circuit);
    // ASSERT stops the test here because the dagger checks depend on this forward form.
    ASSERT_EQ(forward, (Strings{"H 0 | 7,8", "X 1 | 7,8", "RZ 2 | 8", "S 3"}));

    const QCircuit daggered = circuit.dagger();
    // Reversal keeps each gate with the controls of the scopes that covered it.
    EXPECT_EQ(expansion(daggered), (Strings{"S 3 | dag", "RZ 2 | 8 | dag", "X 1 | 7,8 | dag", "H 0 | 7,8 | dag"}));
    EXPECT_EQ(expansion(daggered.dagger()), forward);

    // The controls stay the circuit's own: still reported and still refused.
    QCircuit again = daggered;
    EXPECT_EQ(again.qubits().front(), 7u);
    // 8 was a scope control before the dagger, and it is still refused.
    EXPECT_EQ(illegal_control_text([&] { again.add_controls({8}); }), "You have set an illegal control qubit 8.");
    // A later control covers every item of the daggered circuit.
    again.add_controls({9});
    // The new control is appended after each gate's existing controls.
    EXPECT_EQ(expansion(again),
              (Strings{"S 3 | 9 | dag", "RZ 2 | 8,9 | dag", "X 1 | 7,8,9 | dag", "H 0 | 7,8,9 | dag"}));
}

// Taking the dagger hands partial scopes' controls to their items; the circuit's qubit list must
// still name each control once, also after later appends refresh it.
TEST(qcircuit, qubits_name_each_control_once) {
    QCircuit inner;
    inner.append_gate(make_gate_x(4));
    QCircuit circuit;
    circuit.append_gate(make_gate_h(0)).append_circuit(inner);
    circuit.add_controls({7});
    circuit.append_gate(make_gate_t(1));
    circuit.toggle_dagger();
    // Control 7 is named once at the front even after the dagger handed it to the items.
    EXPECT_EQ(circuit.qubits(), (Qubits{7, 0, 4, 1}));
    circuit.append_gate(make_gate_s(2));
    EXPECT_EQ(circuit.qubits(), (Qubits{7, 0, 4, 1, 2}));
    // Control 7 is still refused after the dagger and the later append.
    EXPECT_EQ(illegal_control_text([&] { circuit.add_controls({7}); }), "You have set an illegal control qubit 7.");

    // A gate appended after a scope may act on its control qubit: still named once.
    QCircuit later;
    later.append_gate(make_gate_x(0));
    later.add_controls({3});
    // A gate may act on a control qubit when appended after that scope, and it is not covered by
    // the scope.
    later.append_gate(make_gate_x(3));
    EXPECT_EQ(later.qubits(), (Qubits{3, 0}));
    EXPECT_EQ(expansion(later), (Strings{"X 0 | 3", "X 3"}));
}

TEST(qcircuit, nested_circuit_inside_two_scopes_expands) {
    QCircuit inner;
    inner.append_gate(make_gate_x(0)).append_gate(make_gate_h(1));
    QCircuit circuit;
    circuit.append_circuit(inner);
    circuit.add_controls({5});
    circuit.append_gate(make_gate_x(2));
    circuit.add_controls({6});
    // The first scope reaches into the nested circuit's gates, and the second covers those and X
    // 2.
    EXPECT_EQ(expansion(circuit), (Strings{"X 0 | 5,6", "H 1 | 5,6", "X 2 | 6"}));
    EXPECT_EQ(expansion(circuit.dagger()), (Strings{"X 2 | 6 | dag", "H 1 | 5,6 | dag", "X 0 | 5,6 | dag"}));
}

TEST(qcircuit, clear_items_resets_what_items_covered) {
    QCircuit circuit;
    circuit.append_gate(make_gate_x(0)).append_gate(make_gate_h(1)).append_gate(make_gate_t(2));
    circuit.add_controls({7});
    circuit.toggle_dagger();
    // Clearing zeroes the dagger coverage and segments and each scope's item count, but keeps the
    // scope itself.
    circuit.clear_items();
    EXPECT_EQ(circuit.m_dagger_covered, 0u);
    EXPECT_TRUE(circuit.m_dagger_segments.empty());
    ASSERT_EQ(circuit.m_control_scopes.size(), 1u);
    EXPECT_EQ(circuit.m_control_scopes[0].item_count, 0u);

    // Gates appended afterwards are neither controlled nor daggered by the old records...
    circuit.append_gate(make_gate_s(3));
    EXPECT_EQ(expansion(circuit), (Strings{"S 3"}));
    // The toggle covers only S, the one item present now.
    circuit.toggle_dagger();
    EXPECT_EQ(expansion(circuit), (Strings{"S 3 | dag"}));
    // ...and the old control is still the circuit's.
    EXPECT_EQ(illegal_control_text([&] { circuit.add_controls({7}); }), "You have set an illegal control qubit 7.");
}

TEST(qcircuit, two_qubit_only) {
    QCircuit inner;
    inner.append_gate(make_gate_h(0)).append_gate(make_gate_cz(0, 1));
    QCircuit circuit;
    // Builds X, CNOT and Toffoli on qubits 0 to 2 and a nested H-plus-CZ circuit under control 4,
    // then appends T and a second copy of the nested circuit outside the scope.
    circuit.append_gate(make_gate_x(0))
        .append_gate(make_gate_cnot(0, 1))
        .append_gate(QGateImplementation::implement(TOFFOLI, {0, 1, 2}, {}, {}))
        .append_circuit(inner);
    circuit.add_controls({4});
    circuit.append_gate(make_gate_t(2)).append_circuit(inner);
    // Under control 4: X becomes two-qubit, CNOT and CZ three-qubit; the second copy of inner is
    // outside the scope.
    EXPECT_EQ(expansion(circuit, true), (Strings{"X 0 | 4", "H 0 | 4", "CZ 0,1"}));
}

// Random circuits built by appends, nested circuits, controls and daggers in any order: the dagger
// expands to the inverse of the expansion, and taking it twice gives the expansion back.
TEST(qcircuit, dagger_is_inverse_on_random_circuits) {
    std::mt19937 rng(20240611);
    // Scope controls start at 100 and increase, above every qubit the gates use (0 to 3 and 50 to
    // 53), so add_controls is never refused.
    std::size_t next_control = 100;
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    std::function<QCircuit(int)> build = [&](int depth) {
        QCircuit circuit;
        const int steps = 3 + pick(6);
        for (int s = 0; s < steps; ++s) {
            // Nested circuits are possible only while depth remains, so build(2) nests at most two
            // levels.
            switch (pick(depth > 0 ? 6 : 5)) {
                case 0:
                case 1: {
                    // RX on qubit 0 to 3 with an angle that is a multiple of 0.1, sometimes
                    // daggered or given a control from 50 to 53.
                    QGate gate = make_gate_rx(pick(4), 0.1 * pick(10));
                    if (pick(3) == 0) {
                        gate.set_dagger(true);
                    }
                    if (pick(3) == 0) {
                        gate.set_control({50u + pick(4)});
                    }
                    circuit.append_gate(gate);
                    break;
                }
                case 2:
                    // Control 0 or 1 and target 2 or 3 keep the CNOT's qubits distinct.
                    circuit.append_gate(make_gate_cnot(pick(2), 2 + pick(2)));
                    break;
                case 3:
                    circuit.add_controls({next_control++});
                    break;
                case 4:
                    circuit.toggle_dagger();
                    break;
                default:
                    circuit.append_circuit(build(depth - 1));
            }
        }
        return circuit;
    };

    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const QCircuit circuit = build(2);
        const Strings forward = expansion(circuit);
        // The daggered expansion must equal the reversed forward expansion with each gate's dagger
        // flipped.
        EXPECT_EQ(expansion(circuit.dagger()), inverse_of(circuit));
        EXPECT_EQ(expansion(circuit.dagger().dagger()), forward);
    }
}
