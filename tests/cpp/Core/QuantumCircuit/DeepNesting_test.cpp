// Programs and circuits nested far deeper than a thread's stack could follow by recursion: every
// walk over them (copy, assignment, destruction, flattening, expansion, the qubit cache, the
// writer) runs on a thread with a small stack and must neither crash nor change its result.

#include <gtest/gtest.h>
#include <pthread.h>

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "DeepNesting.h"
#include "ProgramBuilders.h"

using namespace Zelqor3;
using deep_nesting::deep_circuit;
using deep_nesting::deep_plain;
using deep_nesting::nested;

namespace {

// Deep enough that any recursion per level would overflow the small stack many times over.
constexpr std::size_t kDepth = 20000;
constexpr std::size_t kSmallStack = 256 * 1024;

// Runs `work` on a thread of its own with a small stack; its exception is rethrown here.
void on_small_stack(const std::function<void()>& work) {
    struct Job {
        const std::function<void()>* work;
        std::exception_ptr error;
    } job{&work, nullptr};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStack), 0);
    pthread_t thread;
    const auto body = [](void* arg) -> void* {
        auto* j = static_cast<Job*>(arg);
        try {
            (*j->work)();
        } catch (...) {
            j->error = std::current_exception();
        }
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    if (job.error) std::rethrow_exception(job.error);
}

// One program node of the given kind holding `inner`.
QProg wrap(QProg inner, int kind) {
    QProg outer = nested(std::move(inner));
    outer.m_kind = kind;
    if (kind == WHILE) outer.m_while_condition = condition_on({0});
    if (kind == BRANCH) outer.m_branch_data = BranchData{{condition_on({1})}, std::nullopt};
    return outer;
}

// X q[1] inside alternating while and plain programs, `loops` while loops in all.
QProg deep_loops(std::size_t loops) {
    QProg prog = plain_prog({make_gate_x(1)});
    for (std::size_t i = 0; i < loops; ++i) prog = wrap(wrap(std::move(prog), WHILE), PLAIN);
    return prog;
}

std::size_t plain_depth(const QProg& prog) {
    std::size_t depth = 0;
    for (const QProg* p = &prog; !p->m_nodes.empty() && p->m_nodes[0].index() == 4; p = &std::get<4>(p->m_nodes[0])) {
        ++depth;
    }
    return depth;
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace

TEST(DeepNesting, program_walks_on_a_small_stack) {
    const QProg deep = deep_plain(kDepth);
    const std::string text = "QINIT 1\nCREG 1\nH q[0]\n";
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"copy and destroy",
         [&] {
             const QProg copy(deep);
             EXPECT_EQ(plain_depth(copy), kDepth);
             EXPECT_EQ(copy.m_name, deep.m_name);
         }},
        {"copy assignment over a deep program",
         [&] {
             QProg target = deep_plain(kDepth);
             target = deep;
             EXPECT_EQ(plain_depth(target), kDepth);
             target = QProg();
             EXPECT_TRUE(target.m_nodes.empty());
         }},
        {"move assignment from its own nested program",
         [&] {
             QProg copy(deep);
             QProg& inner = std::get<4>(copy.m_nodes[0]);
             copy = std::move(inner);
             EXPECT_EQ(plain_depth(copy), kDepth - 1);
         }},
        {"writer", [&] { EXPECT_EQ(deep.to_ulmorair(8), text); }},
        {"nodes", [&] { EXPECT_EQ(deep.nodes().size(), 1u); }},
        {"flattened nodes", [&] { EXPECT_EQ(deep.flattened_nodes().size(), 1u); }},
        {"flatten",
         [&] {
             const QProg flat = deep.flatten();
             ASSERT_EQ(flat.m_nodes.size(), 1u);
             EXPECT_EQ(std::get<0>(flat.m_nodes[0]).m_name, "H");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        on_small_stack(c.check);
    }
}

TEST(DeepNesting, structured_programs_on_a_small_stack) {
    constexpr std::size_t loops = kDepth / 2;
    const QProg deep = deep_loops(loops);
    const std::string expected =
        "QINIT 2\nCREG 1\n" + repeated("QWHILE c[0]\n", loops) + "X q[1]\n" + repeated("QENDWHILE\n", loops);
    on_small_stack([&] {
        EXPECT_EQ(deep.to_ulmorair(8), expected);
        const QProg flat = deep.flatten();
        // The structure stays: each loop around a flattened plain body, which holds the next loop.
        EXPECT_EQ(plain_depth(flat), 2 * loops);
        EXPECT_EQ(flat.to_ulmorair(8), expected);
        const QProg copy(flat);
        EXPECT_EQ(copy.to_ulmorair(8), expected);
    });

    // A branch as the outermost program, its one body the deep loop program.
    const QProg branch = wrap(deep, BRANCH);
    on_small_stack(
        [&] { EXPECT_EQ(branch.to_ulmorair(8), "QINIT 2\nCREG 1\nQIF c[1]\n" + expected.substr(15) + "QENDIF\n"); });
}

TEST(DeepNesting, flatten_draws_names_outermost_first) {
    // A plain program around two loops, each around a plain body: the result and the bodies take
    // new names in the order a recursive flattening would draw them.
    QProg prog = plain_prog({wrap(plain_prog({make_gate_h(0)}), WHILE), wrap(plain_prog({make_gate_x(0)}), WHILE)});
    const QProg flat = prog.flatten();
    const auto number = [](const std::string& name) { return std::stoi(name.substr(name.find('_') + 1)); };
    const QProg& first_body = std::get<4>(std::get<4>(flat.m_nodes[0]).m_nodes[0]);
    const QProg& second_body = std::get<4>(std::get<4>(flat.m_nodes[1]).m_nodes[0]);
    // Result, first loop (drawn and discarded), its body, second loop (discarded), its body.
    EXPECT_EQ(number(first_body.m_name), number(flat.m_name) + 2);
    EXPECT_EQ(number(second_body.m_name), number(flat.m_name) + 4);
    EXPECT_EQ(std::get<4>(flat.m_nodes[0]).m_name, std::get<4>(prog.m_nodes[0]).m_name);
}

TEST(DeepNesting, circuit_walks_on_a_small_stack) {
    const QCircuit deep = deep_circuit(kDepth);
    const bool daggered = kDepth % 2 == 1;
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"expanded gates",
         [&] {
             const std::vector<QGate> gates = deep.expanded_gates(false);
             ASSERT_EQ(gates.size(), 1u);
             EXPECT_EQ(gates[0].m_name, "RX");
             EXPECT_EQ(gates[0].m_dagger, daggered);
         }},
        {"qubits and controls",
         [&] {
             QCircuit copy(deep);
             EXPECT_EQ(copy.qubits(), (std::vector<std::size_t>{0}));
             copy.add_controls({3});
             EXPECT_THROW(copy.add_controls({0}), std::runtime_error);
             const std::vector<QGate> gates = copy.expanded_gates(false);
             ASSERT_EQ(gates.size(), 1u);
             EXPECT_EQ(gates[0].m_control_qubits, (std::vector<std::size_t>{3}));
         }},
        {"dagger",
         [&] {
             const std::vector<QGate> gates = deep.dagger().expanded_gates(false);
             ASSERT_EQ(gates.size(), 1u);
             EXPECT_EQ(gates[0].m_dagger, !daggered);
         }},
        {"assignment",
         [&] {
             QCircuit target = deep_circuit(kDepth);
             target = deep;
             QCircuit& inner = std::get<1>(target.m_items[0]);
             target = std::move(inner);
             EXPECT_EQ(target.expanded_gates(false).size(), 1u);
         }},
        {"inside a program",
         [&] {
             QProg prog = plain_prog({deep});
             EXPECT_EQ(prog.to_ulmorair(8), daggered ? "QINIT 1\nCREG 1\nDAGGER\nRX q[0],(0.50000000)\nENDDAGGER\n"
                                                     : "QINIT 1\nCREG 1\nRX q[0],(0.50000000)\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        on_small_stack(c.check);
    }
}

TEST(DeepNesting, long_control_lists_stay_linear) {
    // A million controls on a circuit and through expansion onto its gate: quadratic work here
    // would not end within the test's time limit.
    std::vector<std::size_t> controls(1000000);
    for (std::size_t i = 0; i < controls.size(); ++i) controls[i] = i + 10;
    QCircuit circuit;
    circuit.append_gate(make_gate_h(0));
    QCircuit outer;
    outer.append_circuit(circuit);
    outer.add_controls(controls);
    const std::vector<QGate> gates = outer.expanded_gates(false);
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_EQ(gates[0].m_control_qubits, controls);
}
