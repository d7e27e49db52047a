/*
 * Checks the matrices QGate builds, with and without expansion onto its qubits. matrix(true) lays
 * the gate over its controls and targets sorted by qubit index and applies the dagger flag. These
 * tests compare that result with a reference matrix built independently from the gate catalogue.
 * matrix(false) returns the bare type matrix. Fixed seeds make the random qubits, angles and
 * unitaries repeatable. The last tests check that unknown gate types, and gates whose matrix,
 * targets or angles do not fit, are refused with a reported error.
 */
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "ErrorLineExpect.h"
#include "GateCatalogue.h"
#include "UnitaryChecks.h"

using namespace Zelqor3;
using namespace reference;

namespace {

// Largest distance allowed between computed and reference matrices in the randomized checks; the
// worked examples compare exactly instead.
constexpr double tol = 1e-12;

// Builds a gate through QGateImplementation::implement, the path that also checks the control
// list. Controls and angles are optional.
QGate make(int type, std::vector<std::size_t> targets, std::vector<std::size_t> controls = {},
           std::vector<double> angles = {}) {
    return QGateImplementation::implement(type, std::move(targets), std::move(controls), angles);
}

}  // namespace

// Every gate type with random angles, random controls, random dagger and targets in random order,
// against the textbook matrix laid on the sorted qubits by bit operations.
TEST(qgate_matrix, expanded_matches_textbook_in_any_qubit_order) {
    std::mt19937_64 rng(20261214);
    std::bernoulli_distribution coin;
    for (const auto& def : gate_catalogue()) {
        SCOPED_TRACE(def.name);
        for (int round = 0; round < 20; ++round) {
            // The control count cycles 0, 1, 2 over the rounds, so each gate type is tried with
            // each count about seven times.
            const std::size_t c = static_cast<std::size_t>(round % 3);
            const auto qubits = random_qubits(def.targets + c, 7, rng);
            // The first def.targets drawn qubits become targets in drawn order and the rest become
            // controls, so targets are often unsorted.
            const std::vector<std::size_t> targets(qubits.begin(), qubits.begin() + def.targets);
            const std::vector<std::size_t> controls(qubits.begin() + def.targets, qubits.end());
            const auto angles = random_angles(def.angles, rng);
            const bool dagger = coin(rng);
            QGate gate = make(def.type, targets, controls, angles);
            gate.set_dagger(dagger);
            SCOPED_TRACE("targets " + ::testing::PrintToString(targets) + " controls " +
                         ::testing::PrintToString(controls) + (dagger ? " dagger" : ""));

            // The reference is built on the sorted qubit list, with bit_qubits giving the target
            // positions for this definition. The adjoint is taken afterwards when dagger is set.
            Mat expected = expected_matrix(def.matrix(angles), bit_qubits(def, targets), controls, sorted(qubits));
            if (dagger) expected.adjointInPlace();
            const Mat m = gate.matrix(true);
            EXPECT_LT(distance(m, expected), tol);
            // Only catalogue entries marked unitary must satisfy M M† = I.
            if (def.unitary) {
                EXPECT_LT(distance(m * m.adjoint(), identity(static_cast<int>(m.rows()))), tol);
            }

            // not expanded: the bare type matrix, whatever the controls and the dagger flag
            EXPECT_LT(distance(gate.matrix(false), def.matrix(angles)), tol);
        }
    }
}

TEST(qgate_matrix, oracle_expanded_in_any_qubit_order) {
    std::mt19937_64 rng(606);
    std::bernoulli_distribution coin;
    for (std::size_t t = 1; t <= 4; ++t)
        for (std::size_t c = 0; c <= 2; ++c) {
            SCOPED_TRACE("targets " + std::to_string(t) + ", controls " + std::to_string(c));
            for (int round = 0; round < 4; ++round) {
                const auto qubits = random_qubits(t + c, 7, rng);
                const std::vector<std::size_t> targets(qubits.begin(), qubits.begin() + t);
                const std::vector<std::size_t> controls(qubits.begin() + t, qubits.end());
                const Mat u = random_unitary(1 << t, rng);
                QGate gate = make_gate_oracle(targets, u);
                gate.set_control(controls);
                gate.set_dagger(coin(rng));

                Mat expected = expected_matrix(u, targets, controls, sorted(qubits));
                if (gate.is_dagger()) expected.adjointInPlace();
                EXPECT_LT(distance(gate.matrix(true), expected), tol);
                // The unexpanded oracle matrix is the stored one, so it is compared exactly.
                EXPECT_EQ(gate.matrix(false), u);
            }
        }
}

TEST(qgate_matrix, worked_examples) {
    // The 4x4 permutation swapping basis states 1 and 3. With qubits sorted, the lower one is the
    // low bit, so this flips the high qubit when the low qubit is 1.
    Mat control_low(4, 4);
    control_low << 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0;
    const auto& k = constant_gate_matrices();

    // X on 3 controlled by 1 puts the control on the low bit and gives control_low. Swapping the
    // roles gives the constant CNOT, so that constant has its control on the high bit.
    const QGate x31 = make(X, {3}, {1});
    EXPECT_EQ(x31.matrix(true), control_low);
    EXPECT_EQ(x31.matrix(false), Mat(k.X));
    EXPECT_EQ(make(X, {1}, {3}).matrix(true), Mat(k.CNOT));
    // A CNOT on targets {0, 1} acts with its first target 0 as the control, which matches
    // control_low.
    EXPECT_EQ(make(CNOT, {0, 1}).matrix(true), control_low);

    QGate sdg = make(S, {2});
    // S with dagger set expands to diag(1, -i), while the unexpanded form stays the plain S
    // matrix.
    sdg.set_dagger(true);
    EXPECT_EQ(sdg.matrix(true), Mat(Eigen::Vector2cd(1.0, cd(0, -1)).asDiagonal()));
    EXPECT_EQ(sdg.matrix(false), Mat(k.S));

    // An MS gate built with angle 0.3 gives the constant MS matrix in both forms.
    const QGate ms = make(MS, {0, 1}, {}, {0.3});
    EXPECT_EQ(ms.matrix(false), Mat(k.MS));
    EXPECT_EQ(ms.matrix(true), Mat(k.MS));

    std::mt19937_64 rng(707);
    const Mat u = random_unitary(4, rng);
    // Swapping rows and columns 1 and 2 exchanges basis states 01 and 10. That is the effect of
    // listing the oracle targets as {1, 0} instead of {0, 1}.
    Mat exchanged = u;
    exchanged.row(1).swap(exchanged.row(2));
    exchanged.col(1).swap(exchanged.col(2));
    EXPECT_EQ(make_gate_oracle({0, 1}, u).matrix_expanded(), u);
    EXPECT_EQ(make_gate_oracle({1, 0}, u).matrix_expanded(), exchanged);
}

TEST(qgate_matrix, types_without_a_matrix) {
    for (int type : {0, 1, 14, 40, 54, 55, 58, -3}) {
        SCOPED_TRACE(type);
        // Each code is written onto an existing X gate after construction, bypassing the
        // constructor's own checks. Both forms report a gate identifier error, but only the
        // unexpanded message includes the code.
        QGate gate = make(X, {0}, {1});
        gate.m_gate_type = type;
        expect_error_line([&gate] { gate.matrix(true); }, "QGate.cpp 267 Zelqor3::QGate::matrix_expanded",
                          "QGate::matrix() error gate identifier.");
        expect_error_line([&gate] { gate.matrix(false); }, "QGate.cpp 193 Zelqor3::QGate::matrix_not_expanded",
                          "QGate::matrix() error gate identifier : " + std::to_string(type));
    }
}

TEST(qgate_matrix, malformed_gates_are_refused_not_read_past) {
    // a stored oracle matrix replaced after construction by one that does not fit its targets
    QGate oracle = make_gate_oracle({0, 1}, Mat::Identity(4, 4));
    // The 5x5 replacement skips the oracle constructor's size check, so the refusal must come from
    // the matrix code.
    oracle.m_matrix = Mat::Identity(5, 5);
    expect_error_line([&oracle] { oracle.matrix(true); },
                      "GateUnitaryMatrixUtils.cpp 76 Zelqor3::GateUnitaryMatrixUtils::get_multi_controlled_unitary",
                      "matrix U of dimension 5 does not fit 2 target qubits.");
    // With the targets reversed, the same mismatch is caught by the ordering function instead, so
    // both paths refuse it.
    oracle.m_target_qubits = {1, 0};
    expect_error_line([&oracle] { oracle.matrix(true); }, "GateUnitaryMatrix.cpp 372 Zelqor3::get_unitary_matrix_order",
                      "oracle matrix of 5x5 does not fit 2 target qubits.");

    // a two-qubit type on one target
    expect_error_line([] { make(CZ, {0}).matrix(true); },
                      "GateUnitaryMatrixUtils.cpp 76 Zelqor3::GateUnitaryMatrixUtils::get_multi_controlled_unitary",
                      "matrix U of dimension 4 does not fit 1 target qubits.");
    // A CNOT given one target is refused by a target-count check. CZ in the same position fails
    // the dimension check instead.
    expect_error_line([] { make(CNOT, {0}).matrix(true); },
                      "GateUnitaryMatrix.cpp 366 Zelqor3::get_unitary_matrix_order",
                      "gate type 26 needs 2 target qubits, 1 given.");
    // too few angles
    expect_error_line([] { make(U3, {0}, {}, {0.1}).matrix(false); },
                      "GateUnitaryMatrix.cpp 469 Zelqor3::get_unitary_matrix",
                      "gate type 22 needs 3 parameters, 1 given.");
    // Too few angles are refused with the same message in both forms, from the unexpanded and
    // expanded paths respectively.
    expect_error_line([] { make(U3, {0}, {}, {0.1}).matrix(true); },
                      "GateUnitaryMatrix.cpp 384 Zelqor3::get_unitary_matrix_order",
                      "gate type 22 needs 3 parameters, 1 given.");
}
