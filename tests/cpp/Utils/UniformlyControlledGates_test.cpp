/*
 * Tests the uniformly controlled gate builders: multiplexed_ry and multiplexed_rz,
 * uc_decomposition for arbitrary 2x2 blocks, diagonal_decomposition and the bit-string and
 * Gray-code helpers. Results are expanded with expanded_gates(false) and rebuilt with
 * circuit_unitary on a register whose first qubit is the target. That makes the expected matrix
 * block_diagonal of the per-control-state blocks. Failure tests match exact exception texts and,
 * through expect_runtime_error and expect_error_line, the text written to standard error.
 * OmpThreads sets the OpenMP thread count for one scope, so a test can check that results do not
 * depend on it.
 */
#include "Utils/UniformlyControlledGates.h"

#include "CircuitUnitary.h"
#include "Core/QuantumCircuit/MathConstants.h"
#include "ErrorLineExpect.h"
#include "UnitaryChecks.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <limits>

using namespace Zelqor3;
using namespace reference;

namespace {

// These ids are compared with QGate::gate_type() and must match the library's numbering.
constexpr int cnot_type = 26;
constexpr int ry_type = 17;

// The multiplexor applying blocks[x] to bit 0 when the higher bits read x.
Eigen::MatrixXcd block_diagonal(const std::vector<Eigen::Matrix2cd>& blocks) {
    // Each block takes two rows, and blocks[x] sits at rows 2x and 2x + 1; for example, four
    // blocks give an 8x8 matrix with blocks[3] at rows 6 and 7.
    const Eigen::Index dim = 2 * static_cast<Eigen::Index>(blocks.size());
    Eigen::MatrixXcd u = Eigen::MatrixXcd::Zero(dim, dim);
    for (std::size_t x = 0; x < blocks.size(); ++x) {
        u.block<2, 2>(2 * x, 2 * x) = blocks[x];
    }
    return u;
}

std::vector<double> random_angles(std::size_t n, std::mt19937& gen) {
    std::uniform_real_distribution<double> angle(-pi, pi);
    std::vector<double> out(n);
    for (double& a : out) {
        a = angle(gen);
    }
    return out;
}

std::vector<std::size_t> register_of(std::size_t target, const std::vector<std::size_t>& controls) {
    // The target goes first so that it is bit 0 in circuit_unitary, matching block_diagonal; the
    // controls follow in the order given.
    std::vector<std::size_t> qubits{target};
    qubits.insert(qubits.end(), controls.begin(), controls.end());
    return qubits;
}

struct OmpThreads {
    // The previous maximum is saved and restored in the destructor, so later tests get the old
    // count even if an assertion fails inside the scope.
    explicit OmpThreads(int n) : saved(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~OmpThreads() { omp_set_num_threads(saved); }
    int saved;
};

}  // namespace

TEST(multiplexed_rotation, applies_one_rotation_per_control_state) {
    std::mt19937 gen(10);
    // The lists include the empty case and controls that are neither sorted nor adjacent.
    const std::vector<std::vector<std::size_t>> control_lists = {{}, {4}, {4, 9}, {2, 7, 5}, {1, 2, 3, 5, 6}};
    for (const auto& controls : control_lists) {
        SCOPED_TRACE(controls.size());
        const std::size_t target = 0;
        // k controls take 2^k angles.
        const std::vector<double> angles = random_angles(std::size_t(1) << controls.size(), gen);
        std::vector<Eigen::Matrix2cd> ry_blocks, rz_blocks;
        for (double a : angles) {
            ry_blocks.push_back(ry(a));
            rz_blocks.push_back(rz(a));
        }
        const auto ry_gates = multiplexed_ry(controls, target, angles).expanded_gates(false);
        const auto rz_gates = multiplexed_rz(controls, target, angles).expanded_gates(false);
        const std::vector<std::size_t> qubits = register_of(target, controls);
        EXPECT_LT(distance(circuit_unitary(ry_gates, qubits), block_diagonal(ry_blocks)), 1e-12);
        EXPECT_LT(distance(circuit_unitary(rz_gates, qubits), block_diagonal(rz_blocks)), 1e-12);
        // With k ≥ 1 controls there are 2^k CNOTs, for example 8 for three controls; with no
        // controls there are none.
        const int expected_cnots = controls.empty() ? 0 : 1 << controls.size();
        EXPECT_EQ(count_type(ry_gates, cnot_type), expected_cnots);
        EXPECT_EQ(count_type(rz_gates, cnot_type), expected_cnots);
    }
}

TEST(multiplexed_rotation, small_cases_have_the_documented_shape) {
    // A single angle of 1e-11 produces no gate at all.
    EXPECT_TRUE(multiplexed_ry({}, 3, {1e-11}).expanded_gates(false).empty());

    const auto one = multiplexed_ry({}, 3, {0.5}).expanded_gates(false);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].gate_type(), ry_type);
    EXPECT_EQ(one[0].parameters(), std::vector<double>{0.5});

    // For one control the angles (0.9, 0.3) become (0.9 + 0.3)/2 = 0.6 and (0.9 - 0.3)/2 = 0.3.
    // The order is rotation, CNOT, rotation, CNOT, and each CNOT lists its control before the
    // target.
    const auto pair = multiplexed_ry({1}, 0, {0.9, 0.3}).expanded_gates(false);
    ASSERT_EQ(pair.size(), 4u);
    EXPECT_NEAR(pair[0].parameters()[0], 0.6, 1e-15);
    EXPECT_EQ(pair[1].target_qubits(), (std::vector<std::size_t>{1, 0}));
    EXPECT_NEAR(pair[2].parameters()[0], 0.3, 1e-15);
    EXPECT_EQ(pair[3].target_qubits(), (std::vector<std::size_t>{1, 0}));

    // Equal angles leave one rotation; the CNOTs stay and alternate between the two controls.
    const auto equal = multiplexed_ry({5, 6}, 0, {0.4, 0.4, 0.4, 0.4}).expanded_gates(false);
    ASSERT_EQ(equal.size(), 5u);
    EXPECT_EQ(equal[0].gate_type(), ry_type);
    const std::vector<std::size_t> expected_controls{5, 6, 5, 6};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(equal[i + 1].target_qubits()[0], expected_controls[i]);
    }
}

TEST(multiplexed_rotation, wrong_angle_counts_are_rejected) {
    // No controls need exactly one angle and two controls need four, so the empty list and the
    // list of two both throw. uc_angle_transform of an empty list returns an empty list.
    EXPECT_THROW(multiplexed_ry({}, 0, {}), std::runtime_error);
    EXPECT_THROW(multiplexed_rz({1, 2}, 0, {0.1, 0.2}), std::runtime_error);
    EXPECT_TRUE(uc_angle_transform({}).empty());
}

TEST(multiplexed_rotation, results_do_not_depend_on_the_thread_count) {
    std::mt19937 gen(4);
    // 256 angles go with 8 controls.
    const std::vector<double> angles = random_angles(256, gen);
    const std::vector<std::size_t> controls{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<double> single, many;
    std::vector<std::vector<std::size_t>> single_qubits, many_qubits;
    {
        OmpThreads threads(1);
        for (const QGate& g : multiplexed_rz(controls, 0, angles).expanded_gates(false)) {
            single_qubits.push_back(g.target_qubits());
            for (double p : g.parameters()) single.push_back(p);
        }
    }
    {
        OmpThreads threads(8);
        for (const QGate& g : multiplexed_rz(controls, 0, angles).expanded_gates(false)) {
            many_qubits.push_back(g.target_qubits());
            for (double p : g.parameters()) many.push_back(p);
        }
    }
    // The parameters and qubits from 1 and 8 threads are compared exactly, with no tolerance.
    EXPECT_EQ(single, many);
    EXPECT_EQ(single_qubits, many_qubits);
}

TEST(uc_decomposition, applies_one_unitary_per_control_state_up_to_phase) {
    std::mt19937 gen(12);
    const std::vector<std::vector<std::size_t>> control_lists = {{}, {1}, {1, 2}, {3, 1, 2}, {1, 2, 3, 4}};
    for (const auto& controls : control_lists) {
        // With up_to_diagonal, the circuit uses n - 1 CNOTs and matches the multiplexor only after
        // a diagonal is applied on its left.
        for (bool up_to_diagonal : {false, true}) {
            SCOPED_TRACE(testing::Message() << controls.size() << " controls, up_to_diagonal " << up_to_diagonal);
            std::vector<Eigen::MatrixXcd> matrices;
            std::vector<Eigen::Matrix2cd> blocks;
            for (std::size_t x = 0; x < (std::size_t(1) << controls.size()); ++x) {
                matrices.push_back(random_unitary(2, gen));
                blocks.push_back(matrices.back());
            }
            const auto gates = uc_decomposition(controls, 0, matrices, up_to_diagonal).expanded_gates(false);
            const std::vector<std::size_t> qubits = register_of(0, controls);
            Eigen::MatrixXcd u = circuit_unitary(gates, qubits);
            const int n = 1 << controls.size();
            // Each block yields one gate of type 23.
            EXPECT_EQ(count_type(gates, 23), n);
            if (up_to_diagonal) {
                EXPECT_EQ(count_type(gates, cnot_type), n - 1);
                if (!controls.empty()) {
                    std::vector<Eigen::MatrixXcd> core;
                    Eigen::VectorXcd diag;
                    // uc_single_qubit_gates returns the diagonal that was left out. Multiplying it
                    // on the left restores the full multiplexor; with no controls the circuit
                    // already matches without it.
                    uc_single_qubit_gates(matrices, core, diag);
                    u = diag.asDiagonal() * u;
                }
            }
            // This comparison is up to phase, because the blocks are matched only up to a global
            // phase.
            EXPECT_LT(distance_up_to_phase(u, block_diagonal(blocks)), 1e-10);
        }
    }
}

TEST(uc_decomposition, blocks_slightly_off_unitary_keep_their_pairing) {
    // Blocks that pass the unitarity check but are off by a factor 1 + delta: whichever eigenvalue
    // the solver lists first, the circuit must stay within a small multiple of delta of the gate.
    const std::vector<std::pair<const char*, Eigen::Matrix2cd>> named = {
        {"I", identity(2)},       {"X", pauli_x()},         {"Y", pauli_y()},   {"Z", pauli_z()},   {"H", hadamard()},
        {"RY(pi/2)", ry(pi / 2)}, {"RX(pi/2)", rx(pi / 2)}, {"RY(1)", ry(1.0)}, {"RX(1)", rx(1.0)}, {"RZ(1)", rz(1.0)},
    };
    for (double delta : {0.0, 1e-9, 1e-8, 1e-7}) {
        for (const auto& [name0, m0] : named) {
            for (const auto& [name1, m1] : named) {
                for (int scaled = 0; scaled < 2; ++scaled) {
                    SCOPED_TRACE(testing::Message()
                                 << name0 << ", " << name1 << ", block " << scaled << " scaled by 1 + " << delta);
                    std::vector<Eigen::MatrixXcd> matrices{m0, m1};
                    // Only one of the two blocks is scaled by 1 + delta. Every ordered pair of
                    // named gates is tried with each block scaled in turn, and the bound grows as
                    // 4·delta.
                    matrices[scaled] *= 1.0 + delta;
                    const auto gates = uc_decomposition({1}, 0, matrices, false).expanded_gates(false);
                    EXPECT_LT(distance_up_to_phase(circuit_unitary(gates, {0, 1}), block_diagonal({m0, m1})),
                              1e-12 + 4 * delta);
                }
            }
        }
    }
}

TEST(uc_decomposition, random_blocks_slightly_off_unitary_on_three_controls) {
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> sign(-1.0, 1.0);
    const std::vector<std::size_t> controls{1, 2, 3};
    for (double delta : {1e-9, 1e-8, 1e-7}) {
        for (int trial = 0; trial < 20; ++trial) {
            SCOPED_TRACE(testing::Message() << "delta " << delta << ", trial " << trial);
            std::vector<Eigen::MatrixXcd> matrices;
            std::vector<Eigen::Matrix2cd> blocks;
            for (int x = 0; x < 8; ++x) {
                blocks.push_back(random_unitary(2, gen));
                // Each block gets its own factor in [1 - delta, 1 + delta], but the circuit is
                // compared with the unscaled blocks.
                matrices.push_back(blocks.back() * (1.0 + delta * sign(gen)));
            }
            const auto gates = uc_decomposition(controls, 0, matrices, false).expanded_gates(false);
            EXPECT_LT(distance_up_to_phase(circuit_unitary(gates, register_of(0, controls)), block_diagonal(blocks)),
                      1e-11 + 8 * delta);
        }
    }
}

TEST(uc_decomposition, failures_and_error_lines) {
    const Eigen::MatrixXcd id = Eigen::MatrixXcd::Identity(2, 2);
    struct Case {
        const char* name;
        std::vector<std::size_t> controls;
        std::vector<Eigen::MatrixXcd> matrices;
        const char* message;
        std::string error_line;
    };
    // Messages are matched exactly, including the double space. Cases with an error_line also
    // expect that text, ending in a newline; the count checks pass an empty one.
    const std::vector<Case> cases = {
        {"three", {1, 2}, {id, id, id}, "need power of 2", ""},
        {"too_few", {1, 2}, {id, id}, "not correspond  ctrl qubits size", ""},
        {"empty", {}, {}, "not correspond  ctrl qubits size", ""},
        {"not_unitary",
         {1},
         {id, 2.0 * id},
         "uc_circuit not valid matrix!",
         "UniformlyControlledGates.cpp 227 Zelqor3::uc_decomposition uc_circuit not valid matrix!\n"},
        {"three_by_three",
         {1},
         {id, Eigen::MatrixXcd::Identity(3, 3)},
         "uc_circuit not valid matrix!",
         "UniformlyControlledGates.cpp 227 Zelqor3::uc_decomposition uc_circuit not valid matrix!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_runtime_error([&] { uc_decomposition(c.controls, 0, c.matrices, false); }, c.message, c.error_line);
    }
}

TEST(diagonal_decomposition, builds_any_diagonal_up_to_phase) {
    std::mt19937 gen(21);
    // k runs from 0 to 5, and the qubits are spaced two apart starting at 10, so they are not
    // adjacent.
    for (std::size_t k = 0; k <= 5; ++k) {
        SCOPED_TRACE(k);
        std::vector<std::complex<double>> diag;
        for (double a : random_angles(std::size_t(1) << k, gen)) {
            diag.push_back(std::exp(I1 * a));
        }
        std::vector<std::size_t> qubits;
        for (std::size_t q = 0; q < k; ++q) qubits.push_back(10 + 2 * q);
        const auto gates = diagonal_decomposition(qubits, diag).expanded_gates(false);
        const Eigen::VectorXcd expected = Eigen::Map<Eigen::VectorXcd>(diag.data(), diag.size());
        EXPECT_LT(distance_up_to_phase(circuit_unitary(gates, qubits), expected.asDiagonal().toDenseMatrix()), 1e-12);
    }
    // An empty qubit list gives no gates. Two equal phases on one qubit are only a global phase,
    // so no gate is emitted either.
    EXPECT_TRUE(diagonal_decomposition({}, {}).expanded_gates(false).empty());
    EXPECT_TRUE(diagonal_decomposition({0}, {std::exp(I1 * 0.3), std::exp(I1 * 0.3)}).expanded_gates(false).empty());
}

TEST(diagonal_decomposition, failures_and_error_lines) {
    // Three entries are not a power of two.
    expect_runtime_error([] { diagonal_decomposition({0, 1}, {1.0, 1.0, 1.0}); }, "diag size must be 2^k", "");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A modulus of 1.001, NaN in the real or imaginary part, and infinity are all rejected with
    // the same "val error" line.
    const std::vector<std::pair<const char*, std::vector<std::complex<double>>>> bad = {
        {"modulus_1.001", {1.0, 1.001}},
        {"nan", {1.0, nan, 1.0, 1.0}},
        {"nan_imaginary", {1.0, 1.0, std::complex<double>(1.0, nan), 1.0}},
        {"infinite", {1.0, 1.0, 1.0, inf}},
    };
    for (const auto& [name, diag] : bad) {
        SCOPED_TRACE(name);
        expect_error_line(
            [&] {
                diagonal_decomposition({0, 1}, diag);
            },
            "UniformlyControlledGates.cpp 169 Zelqor3::diagonal_decomposition", "val error");
    }
}

// The error line on standard error is kept for the decomposition's own named failures; a
// non-finite angle is the caller's input, refused by the exception alone.
TEST(multiplexed_rotation, non_finite_angles_are_refused_without_an_error_line) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        bool ry;
        std::vector<std::size_t> controls;
        std::vector<double> angles;
    };
    const std::vector<Case> cases = {
        {"ry_no_controls", true, {}, {nan}},
        {"rz_no_controls", false, {}, {-inf}},
        {"ry_two_controls", true, {1, 2}, {0.1, 0.2, nan, 0.4}},
        {"rz_one_control", false, {1}, {inf, 0.3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The captured standard error must stay empty for these inputs.
        StderrCapture capture;
        try {
            // Both the no-control path and the controlled path must reject a non-finite angle.
            c.ry ? multiplexed_ry(c.controls, 0, c.angles) : multiplexed_rz(c.controls, 0, c.angles);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "rotation angle is not finite");
        }
        EXPECT_EQ(capture.text(), "");
    }
}

TEST(uc_decomposition, non_finite_matrices_fail_the_unitarity_check) {
    const Eigen::MatrixXcd id = Eigen::MatrixXcd::Identity(2, 2);
    Eigen::MatrixXcd broken = id;
    // A single NaN entry is enough to fail the unitarity check, with the same message as a
    // non-unitary block.
    broken(1, 0) = std::numeric_limits<double>::quiet_NaN();
    expect_error_line(
        [&] {
            uc_decomposition({1}, 0, {id, broken}, false);
        },
        "UniformlyControlledGates.cpp 227 Zelqor3::uc_decomposition", "uc_circuit not valid matrix!");
}

TEST(uniformly_controlled_helpers, bit_strings_and_gray_codes) {
    // int_to_bit_string writes binary with no leading zeros, and 0 becomes "0".
    EXPECT_EQ(int_to_bit_string(0), "0");
    EXPECT_EQ(int_to_bit_string(5), "101");
    EXPECT_EQ(int_to_bit_string(8), "1000");
    // Consecutive entries differ in one bit; for example 3 (011) is followed by 2 (010).
    EXPECT_EQ(gray_code_table(3), (std::vector<int>{0, 1, 3, 2, 6, 7, 5, 4}));
    EXPECT_LT(distance(hadamard_matrix(), hadamard()), 1e-15);
    // phase_rotation_matrix(pi/2) must equal rz(-pi/2).
    EXPECT_LT(distance(phase_rotation_matrix(pi / 2), rz(-pi / 2)), 1e-15);
}
