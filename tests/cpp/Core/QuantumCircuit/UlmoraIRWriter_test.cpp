/*
 * Checks the text that `QProg::to_ulmorair` writes, its header, gate lines, measurements,
 * circuits, branches, loops, Karus nodes and failures, against literal expected strings. It then
 * checks the same text against `ReferenceWriter` over seeded random programs. `to_ulmorair` first
 * writes the body, raising the highest qubit and classical bit seen, then puts "QINIT <qubits+1>"
 * and "CREG <cbits+1>" in front. The per-node `to_text` methods share those running maxima through
 * reference arguments. Karus nodes write a comment line and also print `karus_warning` to standard
 * error, which `StderrCapture` collects around each call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/QProg.h"
#include "ProgramBuilders.h"
#include "StderrCapture.h"

using namespace Zelqor3;

namespace {

using Qubits = std::vector<std::size_t>;

// Exact text printed to standard error once for each Karus node written; tests with several Karus
// nodes expect this text repeated once per node.
const char* const karus_warning =
    "Warrning: \n\t<Code Pos> QProg\n\t<Note> The QProg Node is Karus, it will not be show\n";

// Takes angles before controls, unlike `implement`, so callers can give angles and leave controls
// and dagger at their defaults.
QGate gate(int type, Qubits targets, std::vector<double> angles = {}, Qubits controls = {}, bool dagger = false) {
    QGate g = QGateImplementation::implement(type, std::move(targets), std::move(controls), angles);
    g.set_dagger(dagger);
    return g;
}

}  // namespace

// QINIT 3 comes from the control q[2] on RX and CREG 3 from c[2], each being the highest index
// plus one. CP is written as CR, and the control wrapper always sits outside the dagger wrapper.
TEST(ulmorair, gates_measurements_and_header) {
    const QProg prog = plain_prog({
        make_gate_h(0),
        make_gate_cnot(0, 1),
        gate(RX, {1}, {0.5}, {2}, true),
        gate(CP, {0, 1}, {1.5707963267948966}),
        QMeasure(0, 0),
        QMeasure(1, 2),
    });
    // The argument is the number of digits after the point, so the CP angle becomes 1.57079633.
    EXPECT_EQ(prog.to_ulmorair(8),
              "QINIT 3\n"
              "CREG 3\n"
              "H q[0]\n"
              "CNOT q[0],q[1]\n"
              "CONTROL q[2]\n"
              "DAGGER\n"
              "RX q[1],(0.50000000)\n"
              "ENDDAGGER\n"
              "ENDCONTROL\n"
              "CR q[0],q[1],(1.57079633)\n"
              "MEASURE q[0],c[0]\n"
              "MEASURE q[1],c[2]\n");
}

// Each case is wrapped in its own plain program. An empty program still reports one qubit and one
// bit, because the maxima start at index 0.
TEST(ulmorair, single_nodes) {
    struct Case {
        const char* name;
        std::vector<QProgNode> nodes;
        std::string expected;
    };
    // Changing only `m_name` to "RPHI" still gives "RPhi", so the spelling follows the gate type
    // and not the stored name.
    QGate renamed = gate(RPHI, {2}, {0.25, -1.0});
    renamed.m_name = "RPHI";
    const std::vector<Case> cases = {
        {"empty program", {}, "QINIT 1\nCREG 1\n"},
        {"count is highest index + 1", {make_gate_x(5)}, "QINIT 6\nCREG 1\nX q[5]\n"},
        {"RPHI is written RPhi", {renamed}, "QINIT 3\nCREG 1\nRPhi q[2],(0.25000000,-1.00000000)\n"},
        {"two controls and dagger",
         {gate(U3, {0}, {0.1, 0.2, 0.3}, {4, 3}, true)},
         "QINIT 5\nCREG 1\nCONTROL q[4],q[3]\nDAGGER\nU3 q[0],(0.10000000,0.20000000,0.30000000)\n"
         "ENDDAGGER\nENDCONTROL\n"},
        {"barrier without targets", {gate(BARRIER, {})}, "QINIT 1\nCREG 1\nBARRIER \n"},
        {"matrix of an oracle is not written",
         {make_gate_oracle({0}, Eigen::MatrixXcd::Identity(2, 2))},
         "QINIT 1\nCREG 1\nORACLE q[0]\n"},
        {"measurement raises both counts", {QMeasure(7, 4)}, "QINIT 8\nCREG 5\nMEASURE q[7],c[4]\n"},
    };
    // Controls are written in the order they were given (q[4] before q[3]). A barrier with no
    // targets keeps the space after its name.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(plain_prog(test.nodes).to_ulmorair(8), test.expected);
    }
}

// Fixed-point output with the given number of digits and no exponent form. The sign survives
// rounding to zero, so -1e-9 and -0.0 both give "-0.00000000". 0.125 and 0.375 are exact binary
// halves and round to the even last digit, giving 0.12 and 0.38.
TEST(ulmorair, angle_formatting) {
    struct Case {
        double angle;
        std::uint32_t precision;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0.5, 8, "0.50000000"},
        {1.5707963267948966, 8, "1.57079633"},
        {-0.1, 8, "-0.10000000"},
        {-1e-9, 8, "-0.00000000"},
        {-0.0, 8, "-0.00000000"},
        {0.0, 8, "0.00000000"},
        {2.0, 0, "2"},
        {2.5, 0, "2"},  // ties to even
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {123456789.0, 3, "123456789.000"},
        {1e-12, 12, "0.000000000001"},
        {3.141592653589793, 15, "3.141592653589793"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        // A single RZ on qubit 0 keeps the header fixed, so only the angle text varies between
        // cases.
        const QProg prog = plain_prog({make_gate_rz(0, test.angle)});
        EXPECT_EQ(prog.to_ulmorair(test.precision), std::string("QINIT 1\nCREG 1\nRZ q[0],(") + test.text + ")\n");
    }
}

// Circuits reach the text as their expanded gates, controls and daggers applied to each gate.
TEST(ulmorair, circuits) {
    // Inner circuit: RX on q[0], then CNOT q[0],q[1], both controlled by q[3].
    QCircuit inner;
    inner.append_gate(make_gate_rx(0, 0.5)).append_gate(make_gate_cnot(0, 1));
    inner.add_controls({3});

    // Outer controls (q[4]) are added before T is appended, so T gets none, while H and the inner
    // gates get q[4].
    QCircuit outer;
    outer.append_gate(make_gate_h(2)).append_circuit(inner);
    outer.add_controls({4});
    outer.append_gate(make_gate_t(1));
    // The scope covers the first two items only; the dagger keeps its controls on them.
    outer.toggle_dagger();

    // The dagger reverses the order, writing T, CNOT, RX, H, and wraps each gate on its own. Inner
    // controls come before outer ones, giving "q[3],q[4]". QINIT 5 follows from q[4].
    EXPECT_EQ(plain_prog({outer, QMeasure(0, 0)}).to_ulmorair(8),
              "QINIT 5\n"
              "CREG 1\n"
              "DAGGER\n"
              "T q[1]\n"
              "ENDDAGGER\n"
              "CONTROL q[3],q[4]\n"
              "DAGGER\n"
              "CNOT q[0],q[1]\n"
              "ENDDAGGER\n"
              "ENDCONTROL\n"
              "CONTROL q[3],q[4]\n"
              "DAGGER\n"
              "RX q[0],(0.50000000)\n"
              "ENDDAGGER\n"
              "ENDCONTROL\n"
              "CONTROL q[4]\n"
              "DAGGER\n"
              "H q[2]\n"
              "ENDDAGGER\n"
              "ENDCONTROL\n"
              "MEASURE q[0],c[0]\n");
}

// Nested plain programs leave no markers. Their nodes still raise the counts: c[3] from the
// innermost measurement gives CREG 4, and q[2] gives QINIT 3.
TEST(ulmorair, nested_plain_programs_are_inlined) {
    const QProg prog =
        plain_prog({make_gate_x(0), plain_prog({make_gate_h(1), plain_prog({QMeasure(1, 3)})}), make_gate_s(2)});
    EXPECT_EQ(prog.to_ulmorair(8), "QINIT 3\nCREG 4\nX q[0]\nH q[1]\nMEASURE q[1],c[3]\nS q[2]\n");
}

// CREG stays 1 although the first condition reads c[1], because condition bits never raise the
// classical count. The else body holds a whole while loop, nested between QELSE and QENDIF.
TEST(ulmorair, branches_and_loops) {
    const QProg prog = plain_prog({
        make_gate_x(0),
        QMeasure(0, 0),
        Karus{},
        branch_prog({condition_on({0, 1}), else_branch()},
                    {plain_prog({make_gate_h(1)}),
                     plain_prog({while_prog(condition_on({0}), {plain_prog({make_gate_x(1)})})})}),
    });
    // The capture must exist before the call so that the Karus warning is caught; its text is read
    // only after writing finishes.
    StderrCapture capture;
    const std::string text = prog.to_ulmorair(8);
    EXPECT_EQ(capture.text(), karus_warning);
    EXPECT_EQ(text,
              "QINIT 2\n"
              "CREG 1\n"
              "X q[0]\n"
              "MEASURE q[0],c[0]\n"
              "// Karus\n"
              "QIF c[0],c[1]\n"
              "H q[1]\n"
              "QELSE\n"
              "QWHILE c[0]\n"
              "X q[1]\n"
              "QENDWHILE\n"
              "QENDIF\n");

    // Four conditions and five bodies. The empty third body writes nothing between its QELSEIF and
    // QELSE. The fifth body, Z on q[9], is skipped and does not count, so QINIT stays 1.
    const QProg chain = branch_prog({condition_on({2}), condition_on({3, 0}), condition_on({1}), else_branch()},
                                    {plain_prog({make_gate_x(0)}), plain_prog({gate(Y, {0})}), plain_prog({}),
                                     plain_prog({QMeasure(0, 1)}), plain_prog({gate(Z, {9})})});
    // Only as many bodies as conditions are written.
    EXPECT_EQ(chain.to_ulmorair(8),
              "QINIT 1\n"
              "CREG 2\n"
              "QIF c[2]\n"
              "X q[0]\n"
              "QELSEIF c[3],c[0]\n"
              "Y q[0]\n"
              "QELSEIF c[1]\n"
              "QELSE\n"
              "MEASURE q[0],c[1]\n"
              "QENDIF\n");
}

// Skipped structures also skip their qubits: the branch with no conditions never counts q[4]. An
// else flag is ignored in a position that needs a condition, leaving "QIF " or "QWHILE " with an
// empty list.
TEST(ulmorair, structure_edge_cases) {
    struct Case {
        const char* name;
        QProg prog;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"branch without conditions writes nothing", branch_prog({}, {plain_prog({make_gate_x(4)})}),
         "QINIT 1\nCREG 1\n"},
        {"while without body writes nothing", while_prog(condition_on({0}), {}), "QINIT 1\nCREG 1\n"},
        {"else flag on the first condition", branch_prog({else_branch()}, {plain_prog({})}),
         "QINIT 1\nCREG 1\nQIF \nQENDIF\n"},
        {"else flag on a loop condition", while_prog(else_branch(), {plain_prog({})}),
         "QINIT 1\nCREG 1\nQWHILE \nQENDWHILE\n"},
        {"only the first loop body is written",
         while_prog(condition_on({3}), {plain_prog({make_gate_x(0)}), plain_prog({make_gate_x(7)})}),
         "QINIT 1\nCREG 1\nQWHILE c[3]\nX q[0]\nQENDWHILE\n"},
    };
    // Each case runs under its own trace name so that a failing case can be identified.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.prog.to_ulmorair(8), test.expected);
    }
}

// Two Karus nodes give two warnings and two comment lines. The qubit 1 listed by the second node
// does not raise QINIT, which stays 1.
TEST(ulmorair, kraus_nodes) {
    const QProg prog = plain_prog({Karus{}, Karus{{1}, {}}});
    StderrCapture capture;
    const std::string text = prog.to_ulmorair(8);
    EXPECT_EQ(capture.text(), std::string(karus_warning) + karus_warning);
    EXPECT_EQ(text, "QINIT 1\nCREG 1\n// Karus\n// Karus\n");
}

// Programs that the writer rejects: each case pairs a broken program with the exception type and,
// where fixed, the message the writer throws.
TEST(ulmorair, failures) {
    struct Case {
        const char* name;
        QProg prog;
        std::function<void(const QProg&)> check;
    };
    // Builds a checker that fails if the call returns normally and otherwise compares the
    // `runtime_error` message with `message` exactly.
    auto throws_runtime = [](const char* message) {
        return [message](const QProg& prog) {
            try {
                prog.to_ulmorair(8);
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), message);
            }
        };
    };
    // The writer indexes the body list by condition position, so a missing body surfaces as
    // `out_of_range` with exactly this message.
    auto throws_out_of_range = [](const QProg& prog) {
        try {
            prog.to_ulmorair(8);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "invalid vector subscript");
        }
    };
    // Reached wherever the writer takes a node as a `QProg` but the node holds a gate.
    auto throws_bad_variant = [](const QProg& prog) { EXPECT_THROW(prog.to_ulmorair(8), std::bad_variant_access); };

    // Each broken program is built valid first, then damaged by clearing an optional member or
    // overwriting the kind, which the builders alone would never produce.
    QProg no_branch_data = branch_prog({condition_on({0})}, {plain_prog({})});
    no_branch_data.m_branch_data.reset();
    QProg no_condition = while_prog(condition_on({0}), {plain_prog({make_gate_x(0)})});
    no_condition.m_while_condition.reset();
    QProg other_kind = plain_prog({make_gate_x(0)});
    // With kind 2 the writer reads every node as a program, so a gate node makes it throw.
    other_kind.m_kind = 2;

    const std::vector<Case> cases = {
        {"branch without branch data", no_branch_data,
         throws_runtime("The prog is not branch qprog. Shouldn't use branch_exps()")},
        {"while without condition", no_condition, throws_runtime("The while prog has no condition.")},
        {"fewer bodies than conditions", branch_prog({condition_on({0}), else_branch()}, {plain_prog({})}),
         throws_out_of_range},
        {"gate as a branch body", branch_prog({condition_on({0})}, {make_gate_x(0)}), throws_bad_variant},
        {"gate as a loop body", while_prog(condition_on({0}), {make_gate_x(0)}), throws_bad_variant},
        {"unknown kind holding a gate", other_kind, throws_bad_variant},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.check(test.prog);
    }
}

// Under kind 2 each node is written as its own program, here one plain program and one while loop,
// in order.
TEST(ulmorair, unknown_kind_is_written_as_a_sequence_of_programs) {
    QProg prog =
        plain_prog({plain_prog({make_gate_x(0)}), while_prog(condition_on({1}), {plain_prog({make_gate_h(2)})})});
    prog.m_kind = 2;
    EXPECT_EQ(prog.to_ulmorair(8), "QINIT 3\nCREG 1\nX q[0]\nQWHILE c[1]\nH q[2]\nQENDWHILE\n");
}

// Per-node `to_text` raises the caller's maxima and never lowers them. The controlled H touches at
// most q[4], so 9 stays, while CZ on q[12] raises it to 12. The maxima hold highest indices, not
// counts.
TEST(ulmorair, node_texts) {
    std::size_t max_qubit = 9;
    EXPECT_EQ(gate(H, {4}, {}, {2}).to_text(max_qubit, 8), "CONTROL q[2]\nH q[4]\nENDCONTROL\n");
    EXPECT_EQ(max_qubit, 9u);
    EXPECT_EQ(make_gate_cz(3, 12).to_text(max_qubit, 8), "CZ q[3],q[12]\n");
    EXPECT_EQ(max_qubit, 12u);

    std::size_t max_cbit = 0;
    // A measurement takes both maxima, moving them to 20 and 6.
    EXPECT_EQ(QMeasure(20, 6).to_text(max_qubit, max_cbit), "MEASURE q[20],c[6]\n");
    EXPECT_EQ(max_qubit, 20u);
    EXPECT_EQ(max_cbit, 6u);

    // The argument is the register prefix written before each bit. An else expression writes no
    // bits.
    EXPECT_EQ(condition_on({0, 2}).to_text("c"), "c[0],c[2]");
    EXPECT_EQ(condition_on({5}).to_text("m"), "m[5]");
    EXPECT_EQ(else_branch().to_text("c"), "");

    // Condition bits do not count as classical bits.
    std::size_t q = 0, c = 0;
    EXPECT_EQ(branch_prog({condition_on({3})}, {plain_prog({make_gate_x(1)})}).to_text(q, c, 8),
              "QIF c[3]\nX q[1]\nQENDIF\n");
    // The branch writes X q[1], so q becomes 1. Its condition bit c[3] leaves c at 0.
    EXPECT_EQ(q, 1u);
    EXPECT_EQ(c, 0u);
}

namespace {

// The text of a program written the long way: every plain body is flattened first and its nodes
// written one by one, gates formatted here with the C library's "%.*f".
struct ReferenceWriter {
    // Both maxima start at 0, so even an empty program gets "QINIT 1" and "CREG 1", as the writer
    // produces.
    std::size_t max_qubit = 0;
    std::size_t max_cbit = 0;
    // Kept as `int` because the "%.*f" precision argument must be an `int`.
    int precision = 8;
    // The number of Karus nodes written, which tells the random test how many warnings to expect
    // on standard error.
    std::size_t kraus_count = 0;

    // Comma-joins "q[i]" items and raises `max_qubit` for each one, so control qubits count toward
    // QINIT as well as targets.
    void qubit_list(std::string& out, const Qubits& qubits) {
        for (std::size_t i = 0; i < qubits.size(); ++i) {
            out += (i == 0 ? "q[" : ",q[") + std::to_string(qubits[i]) + "]";
            max_qubit = std::max(max_qubit, qubits[i]);
        }
    }

    // Controls wrap the dagger, which wraps the gate line. CP and RPHI get their written names by
    // gate type; every other gate uses `m_name`. Parameters follow as ",(a,b,...)" only when
    // present.
    std::string gate(const QGate& g) {
        std::string out;
        if (!g.m_control_qubits.empty()) {
            out += "CONTROL ";
            qubit_list(out, g.m_control_qubits);
            out += "\n";
        }
        if (g.m_dagger) {
            out += "DAGGER\n";
        }
        out += g.m_gate_type == CP ? "CR" : g.m_gate_type == RPHI ? "RPhi" : g.m_name;
        out += " ";
        qubit_list(out, g.m_target_qubits);
        if (!g.m_parameters.empty()) {
            out += ",(";
            for (std::size_t i = 0; i < g.m_parameters.size(); ++i) {
                char buf[64];
                // Random angles lie in [-7, 7) and precision is at most 12, so the text fits the
                // 64-byte buffer.
                std::snprintf(buf, sizeof buf, "%.*f", precision, g.m_parameters[i]);
                out += (i == 0 ? "" : ",") + std::string(buf);
            }
            out += ")";
        }
        out += "\n";
        if (g.m_dagger) {
            out += "ENDDAGGER\n";
        }
        if (!g.m_control_qubits.empty()) {
            out += "ENDCONTROL\n";
        }
        return out;
    }

    // An else expression gives empty text. Condition bits are not added to `max_cbit`, matching
    // the writer.
    std::string condition(const BranchExpr& expr) {
        std::string out;
        for (std::size_t i = 0; !expr.is_else && i < expr.cbits.size(); ++i) {
            out += (i == 0 ? "c[" : ",c[") + std::to_string(expr.cbits[i]) + "]";
        }
        return out;
    }

    // Branch and while programs are handled structurally; any other kind is flattened and written
    // node by node. Nested programs that remain after flattening are written recursively.
    std::string body(const QProg& prog) {
        std::string out;
        if (prog.m_kind == BRANCH) {
            const std::vector<BranchExpr> exprs = prog.branch_exps();
            if (exprs.empty()) {
                return out;
            }
            for (std::size_t i = 0; i < exprs.size(); ++i) {
                // The first expression is always written as QIF, even when it is marked else.
                if (i == 0) {
                    out += "QIF " + condition(exprs[i]) + "\n";
                } else if (exprs[i].is_else) {
                    out += "QELSE\n";
                } else {
                    out += "QELSEIF " + condition(exprs[i]) + "\n";
                }
                // `at(i)` throws `out_of_range` when there are fewer bodies than conditions;
                // bodies beyond the condition count are never visited.
                out += body(std::get<QProg>(prog.m_nodes.at(i)));
            }
            return out + "QENDIF\n";
        }
        if (prog.m_kind == WHILE) {
            if (prog.m_nodes.empty()) {
                return out;
            }
            out += "QWHILE " + condition(*prog.m_while_condition) + "\n";
            // Only the first body of a loop is written, and a non-program body throws
            // `bad_variant_access`, as in the writer.
            return out + body(std::get<QProg>(prog.m_nodes[0])) + "QENDWHILE\n";
        }
        for (const QProgNode& node : prog.flatten().m_nodes) {
            if (const QGate* g = std::get_if<QGate>(&node)) {
                out += gate(*g);
            } else if (std::holds_alternative<Karus>(node)) {
                out += "// Karus\n";
                ++kraus_count;
            } else if (const QMeasure* m = std::get_if<QMeasure>(&node)) {
                max_qubit = std::max(max_qubit, m->m_qubit);
                max_cbit = std::max(max_cbit, m->m_cbit);
                out += "MEASURE q[" + std::to_string(m->m_qubit) + "],c[" + std::to_string(m->m_cbit) + "]\n";
            } else {
                out += body(std::get<QProg>(node));
            }
        }
        return out;
    }

    // The body is written first because it fills the maxima that the header needs; swapping the
    // order would always print QINIT 1 and CREG 1.
    std::string text(const QProg& prog) {
        const std::string b = body(prog);
        return "QINIT " + std::to_string(max_qubit + 1) + "\nCREG " + std::to_string(max_cbit + 1) + "\n" + b;
    }
};

class RandomPrograms {
public:
    explicit RandomPrograms(unsigned seed) : m_rng(seed) {}

    // At depth 0 the result is always plain. Otherwise a roll of 0 to 5 gives plain for 0 to 3, a
    // branch for 4 and a loop for 5, so depth bounds the nesting.
    QProg program(int depth) {
        switch (depth > 0 ? pick(6) : 0) {
            case 0:
            case 1:
            case 2:
            case 3:
                return plain(depth);
            case 4: {
                std::vector<BranchExpr> conditions;
                std::vector<QProgNode> bodies;
                // Zero to three branches. The first condition is never else; later ones are else
                // with a one-in-three chance.
                const int branches = pick(4);
                for (int i = 0; i < branches; ++i) {
                    conditions.push_back(i > 0 && pick(3) == 0 ? else_branch() : condition());
                    bodies.push_back(program(depth - 1));
                }
                // Sometimes adds one body more than there are conditions, exercising the ignored
                // extra body. There are never fewer bodies than conditions.
                if (pick(3) == 0) {
                    bodies.push_back(program(depth - 1));
                }
                return branch_prog(conditions, bodies);
            }
            default: {
                std::vector<QProgNode> bodies;
                // Zero to two bodies, covering both the empty loop and the ignored second body.
                const int count = pick(3);
                for (int i = 0; i < count; ++i) {
                    bodies.push_back(program(depth - 1));
                }
                return while_prog(condition(), bodies);
            }
        }
    }

private:
    // Returns a value from 0 to n-1, drawn from the shared generator, so every draw depends on all
    // earlier ones.
    int pick(int n) { return static_cast<int>(m_rng() % static_cast<unsigned>(n)); }
    std::size_t qubit() { return static_cast<std::size_t>(pick(12)); }
    double angle() { return std::uniform_real_distribution<double>(-7.0, 7.0)(m_rng); }

    BranchExpr condition() {
        Qubits cbits;
        // One to three condition bits from 0 to 39; repeated bits are possible.
        const int count = 1 + pick(3);
        for (int i = 0; i < count; ++i) {
            cbits.push_back(static_cast<std::size_t>(pick(40)));
        }
        return condition_on(cbits);
    }

    // Target qubits come from 0 to 11; CNOT targets from 12 to 23; CP and CU second targets from 1
    // to 12. Controls from 30 to 41 stay apart from all of these.
    QGate random_gate() {
        QGate g = make_gate_x(0);
        switch (pick(9)) {
            case 0:
                g = make_gate_h(qubit());
                break;
            case 1:
                g = make_gate_rx(qubit(), angle());
                break;
            case 2:
                g = make_gate_u3(qubit(), angle(), angle(), angle());
                break;
            case 3:
                g = make_gate_rphi(qubit(), angle(), angle());
                break;
            case 4:
                g = gate(CP, {0, 1 + qubit()}, {angle()});
                break;
            case 5:
                g = make_gate_cnot(qubit(), 12 + qubit());
                break;
            case 6:
                g = gate(BARRIER, {qubit(), qubit()});
                break;
            case 7:
                g = make_gate_oracle({qubit()}, Eigen::MatrixXcd::Identity(2, 2));
                break;
            default:
                g = gate(CU, {0, 1 + qubit()}, {angle(), angle(), angle(), angle()});
        }
        // Barriers never get controls. Other gates get a control with a chance of one in four, and
        // any gate is daggered with a chance of one in four.
        if (g.m_gate_type != BARRIER && pick(4) == 0) {
            g.set_control({30 + qubit()});
        }
        if (pick(4) == 0) {
            g.toggle_dagger();
        }
        return g;
    }

    // One to five steps mixing gates, control additions and dagger toggles in random order. Nested
    // circuits occur only while depth is above zero.
    QCircuit circuit(int depth) {
        QCircuit c;
        const int steps = 1 + pick(5);
        for (int i = 0; i < steps; ++i) {
            switch (pick(depth > 0 ? 5 : 4)) {
                case 0:
                case 1:
                    c.append_gate(random_gate());
                    break;
                case 2:
                    // Each added control is a new qubit index, counting up from 100 across the
                    // whole generator, so no control is ever repeated.
                    c.add_controls({m_next_control++});
                    break;
                case 3:
                    c.toggle_dagger();
                    break;
                default:
                    c.append_circuit(circuit(depth - 1));
            }
        }
        return c;
    }

    // Zero to five nodes. Nested programs appear only while depth is above zero. Circuits are
    // always built at depth 2, whatever the program depth.
    QProg plain(int depth) {
        std::vector<QProgNode> nodes;
        const int count = pick(6);
        for (int i = 0; i < count; ++i) {
            switch (pick(depth > 0 ? 6 : 5)) {
                case 0:
                case 1:
                    nodes.push_back(random_gate());
                    break;
                case 2:
                    nodes.push_back(circuit(2));
                    break;
                case 3:
                    nodes.push_back(QMeasure(qubit(), static_cast<std::size_t>(pick(20))));
                    break;
                case 4:
                    nodes.push_back(Karus{{qubit()}, {}});
                    break;
                default:
                    nodes.push_back(program(depth - 1));
            }
        }
        return plain_prog(std::move(nodes));
    }

    // Seeded once in the constructor, so a given seed always produces the same sequence of
    // programs.
    std::mt19937 m_rng;
    std::size_t m_next_control = 100;
};

}  // namespace

// Whatever the nesting of circuits, plain, branch and while programs, the text is that of the
// flattened program written node by node, and each Kraus node is announced once.
TEST(ulmorair, random_programs_match_the_flattened_program) {
    // A fixed seed makes all 400 programs the same on every run, so a failing round can be
    // reproduced.
    RandomPrograms programs(20261214);
    // Cycled by round number: round 5, for example, uses precisions[1], which is 0.
    const std::vector<std::uint32_t> precisions = {8, 0, 3, 12};
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const QProg prog = programs.program(3);
        ReferenceWriter reference;
        // The reference gets the same precision the writer gets below.
        reference.precision = static_cast<int>(precisions[round % precisions.size()]);
        const std::string expected = reference.text(prog);

        // The capture covers only the writer's call; the reference writer prints nothing.
        StderrCapture capture;
        const std::string text = prog.to_ulmorair(precisions[round % precisions.size()]);
        std::string warnings;
        // One copy of the warning for each Karus node the reference wrote.
        for (std::size_t i = 0; i < reference.kraus_count; ++i) {
            warnings += karus_warning;
        }
        EXPECT_EQ(capture.text(), warnings);
        // Stops at the first mismatching round instead of reporting the rest.
        ASSERT_EQ(text, expected);
    }
}
