/*
 * Tests QGate construction, control handling, dagger flags and copy and move behaviour. Gates are
 * made directly from a type code or an oracle matrix, or through QGateImplementation::implement.
 * implement adds controls and turns failures into a runtime_error after writing one error line to
 * stderr. The type-code constructors throw without writing, while the oracle constructor writes
 * its own line. StderrCapture collects what is written during each check so the output can be
 * compared exactly. Changes come in copying forms such as control and dagger, and in-place forms
 * such as set_control, add_controls, toggle_dagger and set_dagger that return the same object.
 */
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "StderrCapture.h"

using namespace Zelqor3;

namespace {

using Qubits = std::vector<std::size_t>;
using Angles = std::vector<double>;

// Expected start of every error line that implement writes; the message and a newline follow.
const char* const implement_prefix = "QGate.h 264 Zelqor3::QGateImplementation::implement ";
// The complete line the oracle constructor writes when its matrix does not fit the targets.
const char* const oracle_line = "QGate.cpp 44 Zelqor3::QGate::QGate Oracle gate arg error.\n";

// Eigen's Random fills entries with random values, giving arbitrary matrices to compare.
Eigen::MatrixXcd random_matrix(Eigen::Index rows, Eigen::Index cols) { return Eigen::MatrixXcd::Random(rows, cols); }

// Runs `action`, expecting an exception of type E with exactly `message`.
template <typename E, typename F>
void expect_throw_text(F action, const std::string& message) {
    // Exceptions of other types are not caught here. They escape to the test framework, which
    // fails the test.
    try {
        action();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const E& error) {
        EXPECT_EQ(error.what(), message);
    }
}

}  // namespace

TEST(qgate, plain_constructor) {
    QGate gate(X, {3}, {});
    // The name comes from the type. X has code 5 and stores no matrix.
    EXPECT_EQ(gate.m_name, "X");
    EXPECT_EQ(gate.gate_type(), 5);
    EXPECT_EQ(gate.target_qubits(), (Qubits{3}));
    EXPECT_TRUE(gate.control_qubits().empty());
    EXPECT_FALSE(gate.is_dagger());
    EXPECT_TRUE(gate.parameters().empty());
    EXPECT_EQ(gate.m_matrix.size(), 0);
    EXPECT_EQ(gate.m_reserved_int, 0);
    EXPECT_TRUE(gate.m_reserved_indices.empty());

    // The three-argument form, given a type that takes angles, stores them as parameters.
    QGate rotation(RPHI, {1}, {0.25, -0.5});
    EXPECT_EQ(rotation.m_name, "RPHI");
    EXPECT_EQ(rotation.parameters(), (Angles{0.25, -0.5}));
}

TEST(qgate, unnamed_type_direct_throws_out_of_range_without_error_line) {
    // Codes without a name make both constructor forms throw std::out_of_range with this text, and
    // nothing reaches stderr.
    for (int code : {14, 40, 54, -3, 59}) {
        SCOPED_TRACE(code);
        StderrCapture capture;
        expect_throw_text<std::out_of_range>([code] { QGate gate(code, {0}, {}); }, "invalid map<K, T> key");
        expect_throw_text<std::out_of_range>([code] { QGate gate(code, {0}, {1}, {}); }, "invalid map<K, T> key");
        EXPECT_EQ(capture.text(), "");
    }
}

TEST(qgate_implementation, builds_gate_with_controls) {
    // implement stores targets, controls and angles as given and names the gate from its type.
    QGate gate = QGateImplementation::implement(RX, {2}, {0, 1}, {0.5});
    EXPECT_EQ(gate.m_name, "RX");
    EXPECT_EQ(gate.target_qubits(), (Qubits{2}));
    EXPECT_EQ(gate.control_qubits(), (Qubits{0, 1}));
    EXPECT_EQ(gate.parameters(), (Angles{0.5}));

    // Only the target/control overlap is checked.
    QGate repeated = gate_implementation.implement(X, {0}, {1, 1}, {});
    EXPECT_EQ(repeated.control_qubits(), (Qubits{1, 1}));
    // Through implement a barrier accepts a control, unlike set_control on a barrier, which
    // refuses it.
    QGate barrier = QGateImplementation::implement(BARRIER, {0}, {1}, {});
    EXPECT_EQ(barrier.control_qubits(), (Qubits{1}));
}

TEST(qgate_implementation, failures_write_one_error_line_and_throw_runtime_error) {
    struct Case {
        const char* name;
        int type;
        Qubits targets;
        Qubits controls;
        std::string message;
    };
    // In the second case the targets {2, 1} are scanned in order and 2 is the first one found
    // among the controls. So 2 is reported even though 1 also overlaps.
    const std::vector<Case> cases = {
        {"target also control", X, {1, 2}, {2}, "You have set same control and target qubit 2"},
        {"first target found is reported", X, {2, 1}, {1, 2}, "You have set same control and target qubit 2"},
        {"type 14", 14, {0}, {}, "invalid map<K, T> key"},
        {"type 40", 40, {0}, {1}, "invalid map<K, T> key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StderrCapture capture;
        // Unnamed type codes come back as runtime_error with the lookup's text. Every failure
        // writes the prefix and message as one line.
        expect_throw_text<std::runtime_error>(
            [&c] { QGateImplementation::implement(c.type, c.targets, c.controls, {}); }, c.message);
        EXPECT_EQ(capture.text(), implement_prefix + c.message + "\n");
    }
}

TEST(qgate_implementation, out_of_range_is_rethrown_as_runtime_error_only) {
    StderrCapture capture;
    // std::out_of_range derives from std::logic_error, not std::runtime_error. The earlier catch
    // clause therefore tells a leaked lookup error apart from the converted one.
    try {
        QGateImplementation::implement(14, {0}, {}, {});
        FAIL() << "no exception";
    } catch (const std::out_of_range&) {
        FAIL() << "out_of_range leaked through implement";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "invalid map<K, T> key");
    }
}

TEST(qgate, oracle_constructor_accepts_exact_power_of_two_sizes) {
    struct Case {
        Eigen::Index rows;
        Qubits qubits;
    };
    // Sizes 2, 4 and 8 fit one, two and three target qubits. The reversed {1, 0} list is kept as
    // given.
    for (const Case& c : std::vector<Case>{{2, {4}}, {4, {0, 1}}, {8, {0, 1, 2}}, {4, {1, 0}}}) {
        SCOPED_TRACE(c.rows);
        const Eigen::MatrixXcd matrix = random_matrix(c.rows, c.rows);
        QGate gate(matrix, c.qubits);
        EXPECT_EQ(gate.m_name, "ORACLE");
        // An oracle is type 38 and keeps the matrix itself, with no controls or parameters.
        EXPECT_EQ(gate.gate_type(), 38);
        EXPECT_EQ(gate.target_qubits(), c.qubits);
        EXPECT_TRUE(gate.control_qubits().empty());
        EXPECT_TRUE(gate.parameters().empty());
        EXPECT_EQ(gate.m_matrix, matrix);

        // make_gate_oracle takes the qubits first and builds the same gate.
        QGate made = make_gate_oracle(c.qubits, matrix);
        EXPECT_EQ(made.target_qubits(), c.qubits);
        EXPECT_EQ(made.m_matrix, matrix);
    }
}

TEST(qgate, oracle_constructor_refuses_matrix_that_does_not_fit) {
    struct Case {
        const char* name;
        Eigen::Index rows;
        Eigen::Index cols;
        Qubits qubits;
    };
    // Each case breaks the fit between a square 2^n matrix and n target qubits. It has the wrong
    // size, is not square, is not a power of two, or is empty with no qubits.
    const std::vector<Case> cases = {
        {"4x4 on one qubit", 4, 4, {0}},
        {"2x4 on one qubit", 2, 4, {0}},
        {"2x2 on two qubits", 2, 2, {0, 1}},
        // Sizes that are not powers of two: a 3x3 once passed a floor-log2 test and was later
        // read out of bounds.
        {"3x3 on one qubit", 3, 3, {0}},
        {"5x5 on two qubits", 5, 5, {0, 1}},
        {"6x6 on two qubits", 6, 6, {0, 1}},
        {"0x0 without qubits", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Eigen::MatrixXcd matrix = random_matrix(c.rows, c.cols);
        StderrCapture capture;
        expect_throw_text<std::runtime_error>([&] { QGate gate(matrix, c.qubits); }, "Oracle gate arg error.");
        expect_throw_text<std::runtime_error>([&] { make_gate_oracle(c.qubits, matrix); }, "Oracle gate arg error.");
        // Both construction paths write the same line, so the capture holds it twice.
        EXPECT_EQ(capture.text(), std::string(oracle_line) + oracle_line);
    }
}

TEST(qgate, control_with_list_replaces_controls_of_a_copy) {
    QGate gate = QGateImplementation::implement(X, {3}, {7}, {});
    // control with a list returns a copy whose controls are replaced, not extended, leaving the
    // source with {7}.
    QGate controlled = gate.control(Qubits{4, 5});
    EXPECT_EQ(controlled.control_qubits(), (Qubits{4, 5}));
    EXPECT_EQ(gate.control_qubits(), (Qubits{7}));

    // The list is taken unchanged: no check against the targets, no removal of repeats.
    EXPECT_EQ(gate.control(Qubits{3, 3}).control_qubits(), (Qubits{3, 3}));

    // set_control changes the gate itself and returns it for chaining.
    QGate& same = gate.set_control({1, 2});
    EXPECT_EQ(&same, &gate);
    EXPECT_EQ(gate.control_qubits(), (Qubits{1, 2}));
}

TEST(qgate, control_one_qubit) {
    QGate gate = QGateImplementation::implement(X, {3}, {7, 8}, {});
    // The single-qubit overload refuses a qubit that is a target. Otherwise it replaces the whole
    // control list with that one qubit.
    expect_throw_text<std::runtime_error>([&] { gate.control(std::size_t{3}); }, "Control error!!!!");
    QGate controlled = gate.control(std::size_t{6});
    EXPECT_EQ(controlled.control_qubits(), (Qubits{6}));
    EXPECT_EQ(gate.control_qubits(), (Qubits{7, 8}));

    // Every target is refused, not only the first one.
    QGate two = make_gate_oracle({0, 1}, Eigen::MatrixXcd::Identity(4, 4));
    // Qubit 1 is the second target, so the check covers all targets.
    expect_throw_text<std::runtime_error>([&] { two.control(std::size_t{1}); }, "Control error!!!!");

    // No gate-type test on this form.
    QGate barrier(BARRIER, {0}, {});
    EXPECT_EQ(barrier.control(std::size_t{1}).control_qubits(), (Qubits{1}));
}

TEST(qgate, types_from_barrier_up_refuse_control_lists) {
    struct Case {
        int type;
        const char* message;
    };
    const std::vector<Case> cases = {
        {BARRIER, "Gate BARRIER not support control."},
        {Measure, "Gate Measure not support control."},
        {ECHO, "Gate ECHO not support control."},
        {IDLE, "Gate IDLE not support control."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        QGate gate(c.type, {0}, {});
        // Controls are set on the member directly so the refusal can be checked to leave them as
        // {9}.
        gate.m_control_qubits = {9};
        StderrCapture capture;
        expect_throw_text<std::runtime_error>([&] { gate.control(Qubits{1}); }, c.message);
        expect_throw_text<std::runtime_error>([&] { gate.set_control({1}); }, c.message);
        // These refusals throw without writing to stderr, and neither the copy nor the gate takes
        // the new list.
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(gate.control_qubits(), (Qubits{9}));
    }
}

TEST(qgate, add_controls_appends_new_qubits_once) {
    QGate gate = QGateImplementation::implement(X, {2}, {5}, {});
    // A qubit is appended only if not yet present: 5 is already there and 3 is added once, giving
    // {5, 3}.
    QGate& same = gate.add_controls({3, 3, 5});
    EXPECT_EQ(&same, &gate);
    EXPECT_EQ(gate.control_qubits(), (Qubits{5, 3}));
    // Qubit 2 is the target, yet it is appended, since no target check is made here.
    gate.add_controls({2});
    EXPECT_EQ(gate.control_qubits(), (Qubits{5, 3, 2}));
}

TEST(qgate, qubits_lists_controls_first) {
    QGate controlled = QGateImplementation::implement(CNOT, {1, 2}, {4}, {});
    // qubits() lists controls before targets, and qubits_num() is their total.
    EXPECT_EQ(controlled.qubits(), (Qubits{4, 1, 2}));
    EXPECT_EQ(controlled.qubits_num(), 3u);
    QGate plain(CNOT, {1, 2}, {});
    EXPECT_EQ(plain.qubits(), (Qubits{1, 2}));
    EXPECT_EQ(plain.qubits_num(), 2u);
}

TEST(qgate, dagger_operations) {
    QGate gate(S, {0}, {});
    // dagger() returns a flipped copy, so applying it twice restores the original flag.
    QGate once = gate.dagger();
    EXPECT_TRUE(once.is_dagger());
    EXPECT_FALSE(gate.is_dagger());
    EXPECT_FALSE(once.dagger().is_dagger());

    // toggle_dagger flips the flag in place and returns the same gate; set_dagger sets it
    // outright.
    QGate& toggled = gate.toggle_dagger();
    EXPECT_EQ(&toggled, &gate);
    EXPECT_TRUE(gate.is_dagger());
    EXPECT_TRUE(gate.set_dagger(true).is_dagger());
    EXPECT_FALSE(gate.set_dagger(false).is_dagger());
}

TEST(qgate, copy_is_deep) {
    QGate source = make_gate_oracle({0, 1}, random_matrix(4, 4));
    source.m_reserved_int = 7;
    source.m_reserved_indices = {1, 2};
    source.m_dagger = true;
    // Every member is copied, including the reserved ones and the dagger flag.
    QGate copy(source);
    EXPECT_EQ(copy.m_name, "ORACLE");
    EXPECT_EQ(copy.m_reserved_int, 7);
    EXPECT_EQ(copy.m_reserved_indices, (Qubits{1, 2}));
    EXPECT_TRUE(copy.m_dagger);
    EXPECT_EQ(copy.m_matrix, source.m_matrix);

    // Changing the copy's matrix and target list leaves the source untouched, so both have
    // separate storage.
    copy.m_matrix(0, 0) = 42.0;
    copy.m_target_qubits[0] = 9;
    EXPECT_NE(source.m_matrix(0, 0), std::complex<double>(42.0));
    EXPECT_EQ(source.m_target_qubits[0], 0u);
}

TEST(qgate, copy_assignment_carries_or_clears_the_matrix) {
    const Eigen::MatrixXcd matrix = random_matrix(4, 4);
    QGate oracle = make_gate_oracle({0, 1}, matrix);
    oracle.m_reserved_int = 3;
    QGate x(X, {5}, {});

    // Assignment takes the name, type, targets, reserved value and matrix of the source.
    x = oracle;
    EXPECT_EQ(x.m_name, "ORACLE");
    EXPECT_EQ(x.gate_type(), ORACLE);
    EXPECT_EQ(x.target_qubits(), (Qubits{0, 1}));
    EXPECT_EQ(x.m_reserved_int, 3);
    EXPECT_EQ(x.m_matrix, matrix);

    QGate another_oracle = make_gate_oracle({2, 3}, matrix);
    // Assigning a plain gate over an oracle leaves an empty matrix, not the old one.
    another_oracle = QGate(X, {5}, {});
    EXPECT_EQ(another_oracle.m_name, "X");
    EXPECT_EQ(another_oracle.m_matrix.size(), 0);

    QGate& self = oracle;
    // Self-assignment keeps the matrix and the targets.
    oracle = self;
    EXPECT_EQ(oracle.m_matrix, matrix);
    EXPECT_EQ(oracle.target_qubits(), (Qubits{0, 1}));
}

TEST(qgate, move_construction_takes_storage) {
    QGate source = make_gate_oracle({0, 1}, random_matrix(4, 4));
    source.m_dagger = true;
    source.m_control_qubits = {7};
    const std::complex<double>* storage = source.m_matrix.data();

    // The matrix buffer is moved rather than copied, so the data pointer is unchanged.
    QGate moved(std::move(source));
    EXPECT_EQ(moved.m_matrix.data(), storage);
    EXPECT_EQ(moved.m_name, "ORACLE");
    EXPECT_EQ(moved.control_qubits(), (Qubits{7}));
    EXPECT_TRUE(moved.m_dagger);

    // The moved-from gate keeps an empty name, empty lists and an empty matrix, while its dagger
    // flag and gate type keep their values.
    EXPECT_TRUE(source.m_name.empty());
    EXPECT_TRUE(source.m_target_qubits.empty());
    EXPECT_TRUE(source.m_control_qubits.empty());
    EXPECT_EQ(source.m_matrix.size(), 0);
    EXPECT_TRUE(source.m_dagger);
    EXPECT_EQ(source.gate_type(), ORACLE);
}

TEST(qgate, move_assignment_exchanges_matrices) {
    const Eigen::MatrixXcd first = random_matrix(2, 2);
    const Eigen::MatrixXcd second = random_matrix(4, 4);
    QGate destination = make_gate_oracle({3}, first);
    QGate source = make_gate_oracle({0, 1}, second);
    source.m_parameters = {0.5};

    // Move assignment takes every checked field from the source. The source ends up holding the
    // destination's former matrix, as in a swap.
    destination = std::move(source);
    EXPECT_EQ(destination.m_matrix, second);
    EXPECT_EQ(destination.target_qubits(), (Qubits{0, 1}));
    EXPECT_EQ(destination.parameters(), (Angles{0.5}));
    EXPECT_EQ(source.m_matrix, first);
}
