/*
 * Checks the dense simulator from several sides: its gate tables against the circuit model's
 * expanded matrices, the bit-order and time-order conventions, nested circuits with dagger
 * segments and control scopes, the skipping of markers and refusal of types with no unitary, and
 * the two matrix comparisons. Each test builds gates or circuits through the model's factories and
 * compares dense_unitary results with a matrix written by hand or derived from another unitary.
 */
#include "DenseSimulator.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "RandomCircuits.h"

namespace {

using namespace Zelqor3;
using transpiler_test::dense_unitary;
using transpiler_test::equal_exactly;
using transpiler_test::equal_up_to_phase;

// The only place that compares the simulator's own tables with the circuit model's matrices: a gate whose
// qubits are exactly 0 .. k-1 has the model's expanded matrix as its full unitary.
TEST(dense_simulator, tables_agree_with_the_circuit_model) {
    // n is the count of targets plus controls, and every case uses exactly the qubits 0 .. n-1, so
    // the model's expanded matrix and the simulator's full unitary share one frame.
    struct Case {
        std::string name;
        int type;
        std::vector<std::size_t> targets;
        std::vector<std::size_t> controls;
    };
    std::vector<Case> cases;
    for (int type : transpiler_test::all_one_qubit_types()) {
        cases.push_back({gate_type_name(type), type, {0}, {}});
        cases.push_back({gate_type_name(type) + " controlled by 1", type, {0}, {1}});
        // The controls are listed out of order ({2, 0}) around target 1, so the simulator must
        // select the subspace by qubit, not by list position.
        cases.push_back({gate_type_name(type) + " on 1 controlled by 0 and 2", type, {1}, {2, 0}});
    }
    for (int type : transpiler_test::all_two_qubit_types()) {
        cases.push_back({gate_type_name(type) + " (0,1)", type, {0, 1}, {}});
        // Reversing the targets puts local bit 0 on the higher qubit, which a mix-up of target
        // order would show.
        cases.push_back({gate_type_name(type) + " (1,0)", type, {1, 0}, {}});
        cases.push_back({gate_type_name(type) + " (2,0) controlled by 1", type, {2, 0}, {1}});
    }
    cases.push_back({"TOFFOLI (0,1,2)", TOFFOLI, {0, 1, 2}, {}});
    cases.push_back({"TOFFOLI (2,0,1)", TOFFOLI, {2, 0, 1}, {}});
    // The same four angles go to every case, so a type taking up to four angles gets distinct
    // values for each.
    const std::vector<double> angles = {0.3, -1.1, 2.4, 0.7};
    for (const auto& c : cases) {
        for (bool dagger : {false, true}) {
            SCOPED_TRACE(c.name + (dagger ? " dagger" : ""));
            QGate gate(c.type, c.targets, c.controls, angles);
            gate.set_dagger(dagger);
            const std::size_t n = c.targets.size() + c.controls.size();
            // The tolerance is tight and there is no phase freedom, so a table that differs from
            // the model only by a global phase still fails.
            EXPECT_TRUE(equal_exactly(dense_unitary(std::vector<QGate>{gate}, n), gate.matrix(true), 1e-12));
        }
    }
    for (const auto& qubits : std::vector<std::vector<std::size_t>>{{0, 1}, {1, 0}, {2, 0, 1}}) {
        SCOPED_TRACE("ORACLE on " + std::to_string(qubits.size()) + " qubits, first " + std::to_string(qubits[0]));
        // The oracle matrix has dimension 2^k for k qubits, e.g. 8 for {2, 0, 1}.
        const QGate gate = make_gate_oracle(qubits, transpiler_test::random_unitary(7, 1 << qubits.size()));
        EXPECT_TRUE(equal_exactly(dense_unitary(std::vector<QGate>{gate}, qubits.size()), gate.matrix(true), 1e-12));
    }
}

TEST(dense_simulator, qubit_b_is_bit_b_of_the_index) {
    // CNOT with control 0, target 2 on three qubits: |q0=1> (index 1) goes to |q0=1, q2=1> (index 5).
    const Eigen::MatrixXcd u = dense_unitary(std::vector<QGate>{make_gate_cnot(0, 2)}, 3);
    // Index 1 has only q0 set; CNOT flips q2, giving 1 + 4 = 5, and the reverse entry holds
    // because CNOT is its own inverse.
    EXPECT_EQ(u(5, 1), std::complex<double>(1.0, 0.0));
    EXPECT_EQ(u(1, 5), std::complex<double>(1.0, 0.0));
    // Index 2 has q0 = 0, so the control is off and the state stays put.
    EXPECT_EQ(u(2, 2), std::complex<double>(1.0, 0.0));
    // Gate order: X then H on one qubit is H*X, not X*H.
    const Eigen::MatrixXcd hx = dense_unitary(std::vector<QGate>{make_gate_x(0), make_gate_h(0)}, 1);
    // H*X = [[1,1],[-1,1]]/sqrt(2); X*H would put +1/sqrt(2) at (1,0), so the sign there tells the
    // two orders apart.
    EXPECT_NEAR(hx(0, 1).real(), 1.0 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(hx(1, 1).real(), 1.0 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(hx(1, 0).real(), -1.0 / std::sqrt(2.0), 1e-15);
}

TEST(dense_simulator, nested_circuits_daggers_and_controls) {
    const QCircuit inner = transpiler_test::random_circuit(11, 3, 12);
    const Eigen::MatrixXcd u = dense_unitary(inner, 3);

    QCircuit outer;
    outer.append_gate(make_gate_h(0));
    outer.append_circuit(inner.dagger());
    const Eigen::MatrixXcd h = dense_unitary(std::vector<QGate>{make_gate_h(0)}, 3);
    // H acts first, then the daggered inner circuit, so the product is U^dagger * H; daggering
    // outer reverses and adjoints both parts to H^dagger * U.
    EXPECT_TRUE(equal_exactly(dense_unitary(outer, 3), u.adjoint() * h, 1e-10));
    EXPECT_TRUE(equal_exactly(dense_unitary(outer.dagger(), 3), h.adjoint() * u, 1e-10));

    // The circuit controlled by qubit 3: identity where bit 3 is 0, U where it is 1.
    QCircuit controlled = inner;
    controlled.add_controls({3});
    // 16 = 2^4; bit 3 is the most significant index bit, so indices 8..15 (bit 3 set) form the
    // bottom-right 8x8 block.
    Eigen::MatrixXcd expected = Eigen::MatrixXcd::Identity(16, 16);
    expected.bottomRightCorner(8, 8) = u;
    EXPECT_TRUE(equal_exactly(dense_unitary(controlled, 4), expected, 1e-10));
    // And the circuit model's flattening agrees with this reading of segments and scopes.
    EXPECT_TRUE(equal_exactly(dense_unitary(controlled.dagger().expanded_gates(false), 4), expected.adjoint(), 1e-10));
}

TEST(dense_simulator, skips_barrier_and_measure_and_refuses_what_has_no_unitary) {
    const std::vector<QGate> with_markers = {make_gate_h(0), QGate(BARRIER, {0, 1}, std::vector<double>{}),
                                             make_gate_cnot(0, 1), QGate(Measure, {1}, std::vector<double>{})};
    const std::vector<QGate> without = {make_gate_h(0), make_gate_cnot(0, 1)};
    // BARRIER and Measure are skipped, so inserting them leaves the unitary unchanged.
    EXPECT_TRUE(equal_exactly(dense_unitary(with_markers, 2), dense_unitary(without, 2)));

    for (int type : {static_cast<int>(P0), static_cast<int>(P11), static_cast<int>(GATE_NOP)}) {
        SCOPED_TRACE(type);
        EXPECT_THROW(dense_unitary(std::vector<QGate>{QGate(type, {0}, std::vector<double>{})}, 1),
                     std::invalid_argument);
    }
    // Qubit 3 lies outside a two-qubit register, and RX is given no angle; both are refused.
    EXPECT_THROW(dense_unitary(std::vector<QGate>{make_gate_x(3)}, 2), std::invalid_argument);
    EXPECT_THROW(dense_unitary(std::vector<QGate>{QGate(RX, {0}, std::vector<double>{})}, 1), std::invalid_argument);
}

TEST(dense_simulator, phase_comparison) {
    const Eigen::MatrixXcd u = transpiler_test::random_unitary(3, 4);
    const std::complex<double> phase = std::polar(1.0, 2.1);
    EXPECT_TRUE(equal_up_to_phase(phase * u, u));
    EXPECT_FALSE(equal_exactly(phase * u, u));
    Eigen::MatrixXcd off = u;
    // A 1e-6 change exceeds the default tolerance of 1e-8 but stays within 1e-5.
    off(2, 1) += 1e-6;
    EXPECT_FALSE(equal_up_to_phase(off, u));
    EXPECT_TRUE(equal_up_to_phase(off, u, 1e-5));
    // A relative phase between columns is no global phase.
    Eigen::MatrixXcd relative = u;
    // Negating one column is a phase on that column alone, which no single global phase can match.
    relative.col(0) *= -1.0;
    EXPECT_FALSE(equal_up_to_phase(relative, u));
    // Matrices of different sizes, 4x4 and 2x2, never compare equal.
    EXPECT_FALSE(equal_up_to_phase(u, Eigen::MatrixXcd::Identity(2, 2)));
}

}  // namespace
