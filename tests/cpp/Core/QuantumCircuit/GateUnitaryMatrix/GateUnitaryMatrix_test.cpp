/*
 * Tests get_unitary_matrix, which builds a gate type's matrix from an angle list, and
 * get_unitary_matrix_order, which lays a gate's matrix onto its target qubits taken in ascending
 * order. Each catalogue entry is compared with its textbook matrix from the reference helpers, and
 * expected_matrix re-indexes that matrix for the sorted targets. Further cases pin the two-qubit
 * forms chosen by target order, oracle bit placement, Toffoli in every target order, the refusal
 * texts with their origin prefixes, and agreement between concurrent callers.
 */
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"

#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "ErrorLineExpect.h"
#include "GateCatalogue.h"
#include "UnitaryChecks.h"

using namespace Zelqor3;
using namespace reference;

namespace {

// Tolerance for matrices built with trigonometry or products, where exact equality cannot be
// demanded.
constexpr double tol = 1e-12;

// Builds a gate with the given targets and angles and no controls through the factory used by the
// rest of the program.
QGate gate_on(int type, std::vector<std::size_t> targets, std::vector<double> angles = {}) {
    return QGateImplementation::implement(type, std::move(targets), {}, angles);
}

}  // namespace

TEST(get_unitary_matrix, every_type_matches_its_textbook_matrix) {
    std::mt19937_64 rng(101);
    for (const auto& def : gate_catalogue()) {
        SCOPED_TRACE(def.name);
        // one angle more than the type reads: extra angles are ignored
        const auto angles = random_angles(def.angles + 1, rng);
        const Mat m = get_unitary_matrix(def.type, angles);
        // Distance is measured against the catalogue's own matrix for the same angles, so any sign
        // or phase convention difference shows up.
        EXPECT_LT(distance(m, def.matrix(angles)), tol);
    }
}

TEST(get_unitary_matrix, types_without_a_formula_are_refused) {
    // None of these ids has a matrix formula. The list includes ids below, between and above valid
    // ones, plus a negative id.
    for (int type : {-1, 0, 1, 14, 38, 40, 54, 55, 58, 100}) {
        SCOPED_TRACE(type);
        expect_error_line(
            [type] {
                // Four angles are always supplied, so the refusal can only come from the type, not
                // from a short angle list.
                get_unitary_matrix(type, {0.1, 0.2, 0.3, 0.4});
            },
            "GateUnitaryMatrix.cpp 491 Zelqor3::get_unitary_matrix", "invalid gate type : " + std::to_string(type));
    }
}

TEST(get_unitary_matrix, a_short_angle_list_is_refused) {
    const struct {
        int type;
        std::vector<double> angles;
        std::string message;
    } cases[] = {
        {RX, {}, "gate type 16 needs 1 parameters, 0 given."},
        {CP, {}, "gate type 29 needs 1 parameters, 0 given."},
        {RPHI, {0.1}, "gate type 19 needs 2 parameters, 1 given."},
        {U3, {0.1, 0.2}, "gate type 22 needs 3 parameters, 2 given."},
        {CU, {0.1, 0.2, 0.3}, "gate type 28 needs 4 parameters, 3 given."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        expect_error_line([&c] { get_unitary_matrix(c.type, c.angles); },
                          "GateUnitaryMatrix.cpp 469 Zelqor3::get_unitary_matrix", c.message);
    }
}

TEST(get_unitary_matrix_order, every_type_is_laid_on_its_targets_in_ascending_order) {
    std::mt19937_64 rng(202);
    for (const auto& def : gate_catalogue()) {
        SCOPED_TRACE(def.name);
        for (int round = 0; round < 12; ++round) {
            // Random targets, drawn below 6, in random order, so the placement must not depend on
            // the order given.
            const auto targets = random_qubits(def.targets, 6, rng);
            const auto angles = random_angles(def.angles, rng);
            const QGate gate = gate_on(def.type, targets, angles);
            // bit_qubits maps the catalogue matrix's bits to the gate's qubits, and
            // sorted(targets) is the frame the result is indexed by.
            const Mat expected = expected_matrix(def.matrix(angles), bit_qubits(def, targets), {}, sorted(targets));
            EXPECT_LT(distance(get_unitary_matrix_order(gate, angles), expected), tol);
        }
    }
}

TEST(get_unitary_matrix_order, two_qubit_forms_by_target_order) {
    const auto& k = constant_gate_matrices();
    Mat low_cnot(4, 4);
    // The form with the first-given target as the low bit: it exchanges basis states 1 and 3,
    // flipping bit 1 when bit 0 is set.
    low_cnot << 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0;
    // Targets given high then low yield the catalogue CNOT unchanged, so the first target acts as
    // control.
    EXPECT_EQ(get_unitary_matrix_order(gate_on(CNOT, {1, 0}), {}), Mat(k.CNOT));
    EXPECT_EQ(get_unitary_matrix_order(gate_on(CNOT, {0, 1}), {}), low_cnot);
    // Equal targets take the same form as ascending ones, not the catalogue one.
    EXPECT_EQ(get_unitary_matrix_order(gate_on(CNOT, {4, 4}), {}), low_cnot);

    const Mat swap = swap_gate();
    const std::vector<double> cu_angles{0.3, -1.1, 2.0, 0.7};
    const Mat cu = cu_matrix(0.3, -1.1, 2.0, 0.7);
    // CU follows CNOT: descending targets give the textbook matrix exactly.
    EXPECT_EQ(get_unitary_matrix_order(gate_on(CU, {5, 2}, cu_angles), cu_angles), cu);
    // Ascending targets give the matrix conjugated by SWAP, compared within tolerance because the
    // product rounds.
    EXPECT_LT(distance(get_unitary_matrix_order(gate_on(CU, {2, 5}, cu_angles), cu_angles), swap * cu * swap), tol);

    const Mat rzx = rzx_matrix(0.9);
    // RZX is the reverse of CNOT and CU: ascending targets give the textbook matrix, while
    // descending or equal targets give the SWAP-conjugated form.
    EXPECT_EQ(get_unitary_matrix_order(gate_on(RZX, {0, 1}, {0.9}), {0.9}), rzx);
    EXPECT_LT(distance(get_unitary_matrix_order(gate_on(RZX, {1, 0}, {0.9}), {0.9}), swap * rzx * swap), tol);
    EXPECT_LT(distance(get_unitary_matrix_order(gate_on(RZX, {3, 3}, {0.9}), {0.9}), swap * rzx * swap), tol);

    // These types have matrices symmetric under exchanging the two qubits, so both orders must
    // agree exactly. The angle 0.4 is passed to all of them and ignored by those that read none.
    for (int type : {CZ, SWAP, ISWAP, SQISWAP, MS, CP, RXX, RYY, RZZ, P00, P11}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(get_unitary_matrix_order(gate_on(type, {1, 0}, {0.4}), {0.4}),
                  get_unitary_matrix_order(gate_on(type, {0, 1}, {0.4}), {0.4}));
    }
}

TEST(get_unitary_matrix_order, angles_come_from_the_argument_not_the_gate) {
    // The gate was built with 0.5, but the result must be RX(0.25): only the argument's angles are
    // read.
    EXPECT_LT(distance(get_unitary_matrix_order(gate_on(RX, {0}, {0.5}), {0.25}), rx(0.25)), tol);
    // MS reads no angle, so passing one still yields the constant matrix.
    EXPECT_EQ(get_unitary_matrix_order(gate_on(MS, {0, 1}, {0.5}), {0.5}), Mat(constant_gate_matrices().MS));
}

TEST(get_unitary_matrix_order, oracle_bits_follow_its_targets) {
    std::mt19937_64 rng(303);
    for (std::size_t t = 1; t <= 4; ++t) {
        SCOPED_TRACE(t);
        for (int round = 0; round < 8; ++round) {
            // One to four oracle targets below 7, in random order.
            const auto targets = random_qubits(t, 7, rng);
            const Mat u = random_unitary(1 << t, rng);
            const QGate gate = make_gate_oracle(targets, u);
            // the stored matrix gives bit j to the j-th target
            const Mat expected = expected_matrix(u, targets, {}, sorted(targets));
            EXPECT_LT(distance(get_unitary_matrix_order(gate, {}), expected), tol);
        }
    }

    const Mat u = random_unitary(4, rng);
    // Exchanging rows and columns 1 and 2 of a 4x4 matrix swaps the roles of its two bits.
    Mat exchanged = u;
    exchanged.row(1).swap(exchanged.row(2));
    exchanged.col(1).swap(exchanged.col(2));
    EXPECT_EQ(get_unitary_matrix_order(make_gate_oracle({0, 1}, u), {}), u);
    // Descending targets exchange the bits, and a repeated target gives the same exchanged result.
    EXPECT_EQ(get_unitary_matrix_order(make_gate_oracle({1, 0}, u), {}), exchanged);
    EXPECT_EQ(get_unitary_matrix_order(make_gate_oracle({2, 2}, u), {}), exchanged);
}

TEST(get_unitary_matrix_order, toffoli_flips_its_last_target_in_every_order) {
    const std::vector<std::vector<std::size_t>> orders = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0},
                                                          {2, 0, 1}, {2, 1, 0}, {6, 3, 4}, {3, 9, 1}};
    for (const auto& targets : orders) {
        SCOPED_TRACE(::testing::PrintToString(targets));
        // The result is indexed by position in the sorted targets, so bit(q) gives the bit a qubit
        // occupies, e.g. frame 3, 4, 6 puts qubit 6 at bit 2.
        const auto frame = sorted(targets);
        auto bit = [&frame](std::size_t q) { return std::find(frame.begin(), frame.end(), q) - frame.begin(); };
        Mat expected = Mat::Zero(8, 8);
        for (int k = 0; k < 8; ++k) {
            // Shift binds tighter than &, so each term tests one bit. For targets 6, 3, 4, the
            // bits of 6 and 3 (bits 2 and 0) must be set for bit 1 to flip, taking 5 to 7.
            const bool flip = (k >> bit(targets[0]) & 1) && (k >> bit(targets[1]) & 1);
            // A permutation matrix: column k gets its single 1 in the row of k with the last
            // target's bit flipped when both control bits are set.
            expected(flip ? k ^ (1 << bit(targets[2])) : k, k) = 1.0;
        }
        EXPECT_EQ(get_unitary_matrix_order(gate_on(TOFFOLI, targets), {}), expected);
    }
}

TEST(get_unitary_matrix_order, refusals) {
    const std::string head_type = "GateUnitaryMatrix.cpp 406 Zelqor3::get_unitary_matrix_order";
    for (int type : {0, 1, 14, 40, 55, 58}) {
        SCOPED_TRACE(type);
        // Starting from a valid X gate and overwriting only the type means every other check
        // passes, so the type refusal is the one reached.
        QGate gate = gate_on(X, {0});
        gate.m_gate_type = type;
        expect_error_line([&gate] { get_unitary_matrix_order(gate, {}); }, head_type,
                          "invalid gate type : " + std::to_string(type));
    }

    const std::string head_targets = "GateUnitaryMatrix.cpp 366 Zelqor3::get_unitary_matrix_order";
    // Each case gives too few targets with an adequate angle list, isolating the target-count
    // refusal.
    expect_error_line([] { get_unitary_matrix_order(gate_on(CNOT, {3}), {}); }, head_targets,
                      "gate type 26 needs 2 target qubits, 1 given.");
    expect_error_line([] { get_unitary_matrix_order(gate_on(RZX, {}), {0.1}); }, head_targets,
                      "gate type 34 needs 2 target qubits, 0 given.");
    expect_error_line(
        [] {
            get_unitary_matrix_order(gate_on(CU, {1}), {0.1, 0.2, 0.3, 0.4});
        },
        head_targets, "gate type 28 needs 2 target qubits, 1 given.");
    expect_error_line(
        [] {
            get_unitary_matrix_order(gate_on(TOFFOLI, {0, 1}), {});
        },
        head_targets, "gate type 39 needs 3 target qubits, 2 given.");

    const std::string head_angles = "GateUnitaryMatrix.cpp 384 Zelqor3::get_unitary_matrix_order";
    // Correct target counts with short angle lists isolate the angle-count refusal, which has its
    // own origin prefix.
    expect_error_line([] { get_unitary_matrix_order(gate_on(RX, {0}), {}); }, head_angles,
                      "gate type 16 needs 1 parameters, 0 given.");
    expect_error_line(
        [] {
            get_unitary_matrix_order(gate_on(RZX, {0, 1}), {});
        },
        head_angles, "gate type 34 needs 1 parameters, 0 given.");
    expect_error_line(
        [] {
            get_unitary_matrix_order(gate_on(CU, {0, 1}), {0.1});
        },
        head_angles, "gate type 28 needs 4 parameters, 1 given.");
    expect_error_line(
        [] {
            get_unitary_matrix_order(gate_on(U4, {0}), {0.1, 0.2});
        },
        head_angles, "gate type 23 needs 4 parameters, 2 given.");

    // the stored matrix can be replaced after construction
    QGate oracle = make_gate_oracle({0, 1, 2}, Mat::Identity(8, 8));
    // Five is not a power of two, so no target count fits a 5x5 matrix.
    oracle.m_matrix = Mat::Identity(5, 5);
    expect_error_line([&oracle] { get_unitary_matrix_order(oracle, {}); },
                      "GateUnitaryMatrix.cpp 372 Zelqor3::get_unitary_matrix_order",
                      "oracle matrix of 5x5 does not fit 3 target qubits.");
    // A non-square matrix is refused with the same message, quoting both dimensions.
    oracle.m_matrix = Mat::Identity(8, 4);
    expect_error_line([&oracle] { get_unitary_matrix_order(oracle, {}); },
                      "GateUnitaryMatrix.cpp 372 Zelqor3::get_unitary_matrix_order",
                      "oracle matrix of 8x4 does not fit 3 target qubits.");
}

TEST(get_unitary_matrix_order, concurrent_callers_agree) {
    const QGate gate = gate_on(RZX, {4, 1}, {0.7});
    const Mat reference = get_unitary_matrix_order(gate, {0.7});
    // Each thread writes only its own element, so the threads share the gate but no output slot.
    std::vector<Mat> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = get_unitary_matrix_order(gate, {0.7}); });
    for (auto& t : threads) t.join();
    // Every concurrent result must equal the single-threaded one exactly.
    for (const auto& r : results) EXPECT_EQ(r, reference);
}
