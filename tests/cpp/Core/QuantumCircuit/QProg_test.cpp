/*
 * Tests QProg construction, copying and the ways it unrolls its node list. A QProg holds a vector
 * of QProgNode variants whose alternatives, in index order, are a gate, a circuit, a Karus
 * channel, a measurement and a nested QProg. The helpers here turn such a list into labels so a
 * whole structure can be compared in one check. flatten() and flattened_nodes() inline circuits
 * and plain subprograms recursively, nodes() unpacks them without entering structured programs,
 * and while and branch programs stay as nested nodes. Names come from a shared counter, so tests
 * compare name numbers rather than fixed strings.
 */
#include "Core/QuantumCircuit/QProg.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "ProgramBuilders.h"

using namespace Zelqor3;

namespace {

using Qubits = std::vector<std::size_t>;

// Reads the counter suffix after the first underscore, e.g. "QProg_17" gives 17. With no
// underscore, find returns npos, npos + 1 wraps to 0 and the whole string is parsed. std::stoi
// throws if no digits lead.
int name_number(const std::string& name) { return std::stoi(name.substr(name.find('_') + 1)); }

// Node kinds, with gate names for gates: "H", "CNOT", "measure", "karus", "prog".
std::vector<std::string> shape(const std::vector<QProgNode>& nodes) {
    std::vector<std::string> out;
    for (const QProgNode& node : nodes) {
        // The variant index picks the label. A valueless node reports variant_npos, so it also
        // falls to the default "prog" label.
        switch (node.index()) {
            case 0:
                out.push_back(std::get<0>(node).m_name);
                break;
            case 1:
                out.push_back("circuit");
                break;
            case 2:
                out.push_back("karus");
                break;
            case 3:
                out.push_back("measure");
                break;
            default:
                out.push_back("prog");
        }
    }
    return out;
}

using Strings = std::vector<std::string>;

// H on qubit 1 followed by CNOT on 1 and 2, so flattened output shows "H", "CNOT" in that order
// and the CNOT keeps targets {1, 2}.
QCircuit two_gate_circuit() {
    QCircuit circuit;
    circuit.append_gate(make_gate_h(1)).append_gate(make_gate_cnot(1, 2));
    return circuit;
}

// Produces a node left valueless_by_exception. emplace drops the held X gate, then building a gate
// of type 14 throws std::out_of_range because that code has no name. The exception is swallowed so
// the broken node can be returned, and the failure test asserts it really is valueless.
QProgNode valueless_node() {
    QProgNode node = make_gate_x(0);
    try {
        node.emplace<0>(14, Qubits{0}, std::vector<double>{});
    } catch (const std::out_of_range&) {}
    return node;
}

}  // namespace

TEST(qprog, default_construction) {
    QProg first;
    QProg second;
    EXPECT_EQ(first.m_kind, PLAIN);
    EXPECT_TRUE(first.m_nodes.empty());
    // An empty program still reserves room for at least 2000 nodes up front.
    EXPECT_GE(first.m_nodes.capacity(), 2000u);
    EXPECT_FALSE(first.m_branch_data.has_value());
    EXPECT_FALSE(first.m_while_condition.has_value());
    EXPECT_TRUE(first.m_reserved_flag_1);
    EXPECT_FALSE(first.m_reserved_flag_2);
    EXPECT_FALSE(first.m_reserved_flag_3);
    EXPECT_EQ(first.m_reserved_word, 0);
    EXPECT_EQ(first.m_register.m_size, 0u);
    EXPECT_TRUE(first.m_register.m_qubits.empty());
    // rfind at position 0 checks that the name starts with "QProg_". The next construction draws
    // the next number, so second's suffix is exactly one higher.
    EXPECT_EQ(first.m_name.rfind("QProg_", 0), 0u);
    EXPECT_EQ(name_number(second.m_name), name_number(first.m_name) + 1);
}

TEST(qprog, copy_and_assignment) {
    QProg branch =
        branch_prog({condition_on({0}), else_branch()}, {plain_prog({make_gate_x(0)}), plain_prog({make_gate_h(1)})});
    // A reserved set and word are filled in so the copy can be checked to carry them.
    branch.m_branch_data->reserved_set = std::unordered_set<std::int64_t>{4, 5};
    branch.m_reserved_word = 11;

    // before, the copy and after are built in that order to show that copying draws no number. Had
    // the copy taken one, after would be two above before, not one.
    const QProg before;
    const QProg copy(branch);
    const QProg after;
    EXPECT_EQ(copy.m_name, branch.m_name);
    EXPECT_EQ(name_number(after.m_name), name_number(before.m_name) + 1);
    EXPECT_EQ(copy.m_kind, BRANCH);
    EXPECT_EQ(copy.m_reserved_word, 11);
    ASSERT_TRUE(copy.m_branch_data.has_value());
    EXPECT_EQ(copy.m_branch_data->expressions.size(), 2u);
    EXPECT_EQ(copy.m_branch_data->reserved_set, branch.m_branch_data->reserved_set);
    EXPECT_FALSE(copy.m_while_condition.has_value());
    ASSERT_EQ(copy.m_nodes.size(), 2u);
    // Nested branch subprograms come across with their own names and contents.
    EXPECT_EQ(std::get<4>(copy.m_nodes[1]).m_name, std::get<4>(branch.m_nodes[1]).m_name);
    EXPECT_EQ(shape(std::get<4>(copy.m_nodes[1]).m_nodes), (Strings{"H"}));

    // Optional members follow the source in every direction.
    QProg target = while_prog(condition_on({1}), {plain_prog({})});
    // Assigning a branch over a while program sets branch data and clears the while condition.
    target = branch;
    EXPECT_EQ(target.m_name, branch.m_name);
    EXPECT_TRUE(target.m_branch_data.has_value());
    EXPECT_FALSE(target.m_while_condition.has_value());
    // Assigning from a plain temporary clears the branch data again and takes that program's name.
    target = QProg(before);
    EXPECT_FALSE(target.m_branch_data.has_value());
    EXPECT_EQ(target.m_name, before.m_name);
}

TEST(qprog, flatten_plain) {
    QMeasure measure(0, 1);
    // The measurement gets a reserved row so the flattened copy can be checked to keep it.
    measure.m_reserved_rows = {{0.5}};
    Karus karus{{3}, {{1.0, 0.0}}};
    // The nesting covers each node kind: a circuit, a measurement, a Karus channel and plain
    // programs two levels deep.
    const QProg prog = plain_prog({make_gate_x(0), two_gate_circuit(), measure, karus,
                                   plain_prog({make_gate_t(4), plain_prog({make_gate_s(5)})})});

    // Each flatten call builds a fresh plain program with a newly drawn name, so two flattens of
    // one source also differ in name.
    const QProg flat = prog.flatten();
    const QProg again = prog.flatten();
    EXPECT_NE(flat.m_name, prog.m_name);
    EXPECT_NE(again.m_name, flat.m_name);
    EXPECT_EQ(flat.m_kind, PLAIN);
    EXPECT_TRUE(flat.m_register.m_qubits.empty());
    // Circuits and nested plain programs are inlined depth first, in their original order, giving
    // seven leaves from five top-level nodes.
    EXPECT_EQ(shape(flat.m_nodes), (Strings{"X", "H", "CNOT", "measure", "karus", "T", "S"}));
    // Index 2 is the CNOT from the circuit, still on its two targets.
    EXPECT_EQ(std::get<0>(flat.m_nodes[2]).m_target_qubits, (Qubits{1, 2}));
    const QMeasure& copied = std::get<3>(flat.m_nodes[3]);
    EXPECT_EQ(copied.m_cbit, 1u);
    EXPECT_EQ(copied.m_reserved_rows, measure.m_reserved_rows);
    EXPECT_EQ(std::get<2>(flat.m_nodes[4]).operators, karus.operators);
    // The source is left as it was.
    EXPECT_EQ(shape(prog.m_nodes), (Strings{"X", "circuit", "measure", "karus", "prog"}));

    // An empty program flattens to an empty node list.
    EXPECT_TRUE(QProg().flatten().m_nodes.empty());
}

TEST(qprog, flatten_keeps_structured_programs) {
    const QProg loop = while_prog(condition_on({0}), {plain_prog({two_gate_circuit()})});
    // The while program stays a single "prog" node after X instead of being inlined.
    const QProg flat = plain_prog({make_gate_x(0), loop}).flatten();
    ASSERT_EQ(shape(flat.m_nodes), (Strings{"X", "prog"}));
    const QProg& flat_loop = std::get<4>(flat.m_nodes[1]);
    // The loop keeps its name, kind and condition cbits. Its plain body, however, is replaced by a
    // flattened copy with a newly drawn name.
    EXPECT_EQ(flat_loop.m_name, loop.m_name);
    EXPECT_EQ(flat_loop.m_kind, WHILE);
    EXPECT_EQ(flat_loop.m_while_condition->cbits, (Qubits{0}));
    const QProg& body = std::get<4>(flat_loop.m_nodes[0]);
    EXPECT_NE(body.m_name, std::get<4>(loop.m_nodes[0]).m_name);
    EXPECT_EQ(shape(body.m_nodes), (Strings{"H", "CNOT"}));

    const QProg branch =
        branch_prog({condition_on({1}), else_branch()}, {plain_prog({two_gate_circuit()}), plain_prog({})});
    // Flattening a branch program directly keeps its own name and kind, unlike a plain program,
    // and flattens each branch body. An empty else body is accepted.
    const QProg flat_branch = branch.flatten();
    EXPECT_EQ(flat_branch.m_name, branch.m_name);
    EXPECT_EQ(flat_branch.m_kind, BRANCH);
    EXPECT_EQ(flat_branch.branch_exps().size(), 2u);
    EXPECT_EQ(shape(std::get<4>(flat_branch.m_nodes[0]).m_nodes), (Strings{"H", "CNOT"}));
}

TEST(qprog, nodes_expand_one_level_of_structure) {
    const QProg loop = while_prog(condition_on({0}), {plain_prog({two_gate_circuit()})});
    // On a while program, nodes() returns the body program as the single node, with the body's
    // circuit still packed.
    EXPECT_EQ(shape(loop.nodes()), (Strings{"prog"}));
    EXPECT_EQ(shape(std::get<4>(loop.nodes()[0]).m_nodes), (Strings{"circuit"}));

    const QProg prog = plain_prog({two_gate_circuit(), plain_prog({make_gate_x(3)}), loop});
    const std::vector<QProgNode> shallow = prog.nodes();
    // One call unpacks the circuit and the nested plain program, turning three nodes into four.
    EXPECT_EQ(shape(shallow), (Strings{"H", "CNOT", "X", "prog"}));
    // The nested loop is kept whole, its body unexpanded; the deep expansion flattens it.
    EXPECT_EQ(shape(std::get<4>(std::get<4>(shallow[3]).m_nodes[0]).m_nodes), (Strings{"circuit"}));
    // flattened_nodes() also enters the loop body, so that circuit turns into H and CNOT.
    const std::vector<QProgNode> deep = prog.flattened_nodes();
    EXPECT_EQ(shape(std::get<4>(std::get<4>(deep[3]).m_nodes[0]).m_nodes), (Strings{"H", "CNOT"}));
}

TEST(qprog, failures) {
    try {
        // branch_exps() is meant for branch programs only; on a plain one it throws runtime_error
        // with this exact text.
        QProg().branch_exps();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The prog is not branch qprog. Shouldn't use branch_exps()");
    }
    // A branch program with no expressions and no bodies is accepted and yields an empty list.
    EXPECT_TRUE(branch_prog({}, {}).branch_exps().empty());

    // Branch bodies must be programs. A bare gate in that place makes flatten throw
    // bad_variant_access, whether the branch is at the top level or nested inside a plain program.
    const QProg gate_in_branch = branch_prog({condition_on({0})}, {make_gate_x(0)});
    EXPECT_THROW(gate_in_branch.flatten(), std::bad_variant_access);
    EXPECT_THROW(plain_prog({gate_in_branch}).flatten(), std::bad_variant_access);

    QProg with_empty_node;
    // A valueless node makes both flatten() and nodes() throw bad_variant_access instead of being
    // passed over.
    with_empty_node.m_nodes.push_back(valueless_node());
    ASSERT_TRUE(with_empty_node.m_nodes[0].valueless_by_exception());
    EXPECT_THROW(with_empty_node.flatten(), std::bad_variant_access);
    EXPECT_THROW(with_empty_node.nodes(), std::bad_variant_access);
}
