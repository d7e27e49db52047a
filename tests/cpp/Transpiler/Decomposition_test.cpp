/*
 * Tests QSDecomposition, which turns a 2^n by 2^n unitary on a list of qubits into a circuit of
 * one- and two-qubit gates in mode qsd or csd. Each test builds an input, runs decompose and
 * flattens the result with expanded_gates(false), then rebuilds the matrix with circuit_unitary
 * and compares it with the input. Some tests call the underscore steps directly: the cosine-sine
 * split, demultiplexing and the inner _decompose. Others cover the entry checks, the exact error
 * lines written to standard error, output that does not depend on the thread count, and
 * matrix_approx_equal.
 */
#include "Transpiler/Decomposition.h"

#include "CircuitUnitary.h"
#include "Core/QuantumCircuit/MathConstants.h"
#include "ErrorLineExpect.h"
#include "FdCapture.h"
#include "UnitaryChecks.h"
#include "Utils/SymmetricDiagonalisation.h"

#include <gtest/gtest.h>
#include <omp.h>

using namespace Zelqor3;
using namespace reference;

namespace {

// These numbers are compared with the type each gate reports, so the gate counts below are right
// only while they match that numbering.
constexpr int cz_type = 27;
constexpr int cnot_type = 26;
constexpr int ry_type = 17;

// Lists qubits 0 to n-1 in order; for n = 3 this gives {0, 1, 2}.
std::vector<std::size_t> first_qubits(std::size_t n) {
    std::vector<std::size_t> q(n);
    for (std::size_t i = 0; i < n; ++i) q[i] = i;
    return q;
}

// Only these two types are counted; a two-qubit gate of any other type adds nothing here.
int two_qubit_gates(const std::vector<QGate>& gates) {
    return count_type(gates, cz_type) + count_type(gates, cnot_type);
}

// Two-qubit gates of the Shannon decomposition of a generic n-qubit unitary: four (n-1)-qubit parts
// and three multiplexors of 2^(n-1) CNOTs each, down to three CZ for two qubits.
int shannon_two_qubit_count(int n) {
    // Traced: n = 3 gives 4*3 + 3*4 = 24, n = 4 gives 4*24 + 3*8 = 120, n = 5 gives 4*120 + 3*16 =
    // 528 and n = 6 gives 4*528 + 3*32 = 2208.
    return n == 1 ? 0 : n == 2 ? 3 : 4 * shannon_two_qubit_count(n - 1) + 3 * (1 << (n - 1));
}

// Each gate's name goes into the failure message, so a gate on three or more qubits is named when
// it shows up.
void expect_only_basic_gates(const std::vector<QGate>& gates) {
    for (const QGate& g : gates) {
        EXPECT_LE(g.qubits_num(), 2u) << g.m_name;
    }
}

// The 8x8 tensor product of three Hadamards; each entry is plus or minus 1/sqrt(8).
Eigen::MatrixXcd hadamard_cube() { return kron(kron(hadamard(), hadamard()), hadamard()); }

}  // namespace

TEST(QSDecomposition, random_unitaries_of_one_to_six_qubits_are_rebuilt) {
    // A fixed seed gives the same unitaries on every run, so a failure can be repeated.
    std::mt19937 gen(606);
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        const Eigen::MatrixXcd u = random_unitary(1 << n, gen);
        const std::vector<std::size_t> qubits = first_qubits(n);
        QSDecomposition qsd_decomposer;
        // The true flag keeps the listed qubit order, which lets circuit_unitary be called with
        // the same list.
        const auto gates = qsd_decomposer.decompose(u, qubits, qsd, true).expanded_gates(false);
        expect_only_basic_gates(gates);
        // The count must match the recursion exactly, for example 120 two-qubit gates for four
        // qubits.
        EXPECT_EQ(two_qubit_gates(gates), shannon_two_qubit_count(n));
        EXPECT_LT(distance_up_to_phase(circuit_unitary(gates, qubits), u), 1e-8);
        // Only the uniformly controlled gates of mode csd leave a phase out; every part of mode qsd
        // is exact for a generic input (no two-qubit factor is dropped).
        EXPECT_LT(distance(circuit_unitary(gates, qubits), u), 1e-8);
        // Mode csd is checked only up to four qubits, and only up to a global phase.
        if (n <= 4) {
            const auto csd_gates = QSDecomposition().decompose(u, qubits, csd, true).expanded_gates(false);
            expect_only_basic_gates(csd_gates);
            EXPECT_LT(distance_up_to_phase(circuit_unitary(csd_gates, qubits), u), 1e-8);
        }
    }
}

// The four cases pair each mode with a tiny shift (1e-9) and a larger one (5e-7) at two positions
// of the Hadamard cube.
TEST(QSDecomposition, inputs_slightly_off_unitary_in_either_mode) {
    // Inputs that the entry check accepts, off unitary by a little: never a different pairing of the
    // halves or a failed demultiplexing. Mode csd has only exact steps, so its circuit is off by
    // about the input's defect; mode qsd lets the two-qubit decomposer give up to 1e-9 of fidelity.
    struct Case {
        const char* name;
        int mode;
        Eigen::Index row, col;
        double shift;
    };
    const std::vector<Case> cases = {
        {"csd_entry_0_3", csd, 0, 3, 1e-9},
        {"csd_entry_4_1", csd, 4, 1, 5e-7},
        {"qsd_entry_4_1", qsd, 4, 1, 5e-7},
        {"qsd_entry_0_3", qsd, 0, 3, 1e-9},
    };
    const std::vector<std::size_t> qubits = first_qubits(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Eigen::MatrixXcd u = hadamard_cube();
        // Only one entry of the cube moves, so the input is off unitary by roughly the size of the
        // shift.
        u(c.row, c.col) += c.shift;
        std::vector<QGate> gates;
        // ASSERT stops the case on a throw, so an empty gate list is never rebuilt and compared.
        ASSERT_NO_THROW(gates = QSDecomposition().decompose(u, qubits, c.mode, true).expanded_gates(false));
        EXPECT_LT(distance_up_to_phase(circuit_unitary(gates, qubits), u), 1e-5);
        if (c.mode == csd) {
            // Against the exact cube, the csd circuit may be off by at most twice the shift (plus
            // rounding): it copies the input's defect and adds none of its own.
            EXPECT_LT(distance_up_to_phase(circuit_unitary(gates, qubits), hadamard_cube()), 2 * c.shift + 1e-12);
        }
    }
}

TEST(QSDecomposition, random_inputs_just_inside_the_unitarity_check_decompose) {
    // Each input is a random unitary plus a random defect scaled so that its Gram matrix is off the
    // identity by about 0.9e-6 entry-wise: inside the entry check's 1e-6, but well outside 1e-7.
    std::mt19937 gen(1705);
    // Real and imaginary parts of every defect entry are drawn from a standard normal.
    std::normal_distribution<double> normal(0.0, 1.0);
    for (int n = 3; n <= 5; ++n) {
        for (int trial = 0; trial < 8; ++trial) {
            SCOPED_TRACE(testing::Message() << n << " qubits, trial " << trial);
            const Eigen::Index dim = Eigen::Index(1) << n;
            const Eigen::MatrixXcd exact = random_unitary(static_cast<int>(dim), gen);
            Eigen::MatrixXcd defect(dim, dim);
            for (Eigen::Index j = 0; j < dim; ++j) {
                for (Eigen::Index i = 0; i < dim; ++i) {
                    defect(i, j) = std::complex<double>(normal(gen), normal(gen));
                }
            }
            const Eigen::MatrixXcd first_order = exact.adjoint() * defect + defect.adjoint() * exact;
            const Eigen::MatrixXcd u = exact + (0.9e-6 / first_order.cwiseAbs().maxCoeff()) * defect;
            const Eigen::MatrixXcd gram_defect = u.adjoint() * u - Eigen::MatrixXcd::Identity(dim, dim);
            // These two assertions confirm the scaling: the input passes Eigen's 1e-6 unitarity
            // test, yet its true Gram defect stays above 5e-7.
            ASSERT_TRUE(u.isUnitary(1e-6));
            ASSERT_GT(gram_defect.cwiseAbs().maxCoeff(), 5e-7);
            const std::vector<std::size_t> qubits = first_qubits(n);
            // The same input goes through both modes; EXPECT_NO_THROW lets a failure in one mode
            // still run the other.
            for (int mode : {qsd, csd}) {
                SCOPED_TRACE(mode == qsd ? "qsd" : "csd");
                std::vector<QGate> gates;
                EXPECT_NO_THROW(gates = QSDecomposition().decompose(u, qubits, mode, true).expanded_gates(false));
                EXPECT_LT(distance_up_to_phase(circuit_unitary(gates, qubits), u), 1e-5);
            }
        }
    }
}

// Three qubits out of order, so the test can see whether their list is kept or reversed.
TEST(QSDecomposition, qubit_order_flag) {
    std::mt19937 gen(9);
    const Eigen::MatrixXcd u = random_unitary(8, gen);
    const std::vector<std::size_t> qubits{4, 1, 7};
    const auto kept = QSDecomposition().decompose(u, qubits, qsd, true).expanded_gates(false);
    // With the true flag, rebuilding on the same list {4, 1, 7} gives back u.
    EXPECT_LT(distance_up_to_phase(circuit_unitary(kept, {4, 1, 7}), u), 1e-8);
    // Reversed: the first listed qubit is the most significant bit.
    const auto reversed = QSDecomposition().decompose(u, qubits, qsd, false).expanded_gates(false);
    // With the false flag, u comes back only when the circuit is rebuilt on the reversed list {7,
    // 1, 4}.
    EXPECT_LT(distance_up_to_phase(circuit_unitary(reversed, {7, 1, 4}), u), 1e-8);
}

TEST(QSDecomposition, special_inputs) {
    std::mt19937 gen(13);
    // The identity gives no gates at all.
    EXPECT_TRUE(QSDecomposition()
                    .decompose(Eigen::MatrixXcd::Identity(8, 8), {0, 1, 2}, qsd, true)
                    .expanded_gates(false)
                    .empty());
    const Eigen::MatrixXcd phased = std::exp(I1 * 0.5) * Eigen::MatrixXcd::Identity(8, 8);
    // A pure global phase still gives gates, unlike the identity, so a phase is not treated the
    // same as the identity.
    const auto phased_gates = QSDecomposition().decompose(phased, {0, 1, 2}, qsd, true).expanded_gates(false);
    EXPECT_FALSE(phased_gates.empty());
    EXPECT_LT(distance_up_to_phase(circuit_unitary(phased_gates, {0, 1, 2}), phased), 1e-8);

    const Eigen::MatrixXcd one = random_unitary(2, gen);
    // A single qubit gives exactly one gate, of type 23, equal to the input including its phase
    // (plain distance, 1e-12).
    const auto single = QSDecomposition().decompose(one, {3}, qsd, true).expanded_gates(false);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].gate_type(), 23);
    EXPECT_LT(distance(circuit_unitary(single, {3}), one), 1e-12);

    // Block-diagonal input: demultiplexed directly, no RY multiplexor on the top qubit.
    Eigen::MatrixXcd block = Eigen::MatrixXcd::Zero(8, 8);
    // Two independent 4x4 blocks on the diagonal, zeros elsewhere, on three qubits.
    block.topLeftCorner(4, 4) = random_unitary(4, gen);
    block.bottomRightCorner(4, 4) = random_unitary(4, gen);
    const auto block_gates = QSDecomposition().decompose(block, {0, 1, 2}, qsd, true).expanded_gates(false);
    // No gate of ry_type may appear anywhere in the output.
    EXPECT_EQ(count_type(block_gates, ry_type), 0);
    EXPECT_LT(distance_up_to_phase(circuit_unitary(block_gates, {0, 1, 2}), block), 1e-8);

    // Equal halves: the RZ multiplexor has only CNOTs and the halves vanish.
    const Eigen::MatrixXcd id4 = Eigen::MatrixXcd::Identity(4, 4);
    QSDecomposition d;
    // The demultiplexing step is called directly with the two halves of an 8x8 block-diagonal
    // matrix on qubits {0, 1, 2}.
    const auto equal = d._qs_demultiplex({id4, id4}, {0, 1, 2}).expanded_gates(false);
    // With equal identity halves, exactly four gates remain and all four are CNOTs.
    EXPECT_EQ(equal.size(), 4u);
    EXPECT_EQ(count_type(equal, cnot_type), 4);

    // A 1x1 unitary is a global phase only.
    EXPECT_TRUE(QSDecomposition()
                    .decompose(Eigen::MatrixXcd::Constant(1, 1, std::exp(I1 * 0.2)), {}, qsd, true)
                    .expanded_gates(false)
                    .empty());
    // The inner step accepts an empty matrix and returns an empty circuit without checks.
    EXPECT_TRUE(QSDecomposition()._decompose(Eigen::MatrixXcd(), {}).expanded_gates(false).empty());
}

TEST(QSDecomposition, cosine_sine_step) {
    std::mt19937 gen(15);
    const Eigen::MatrixXcd u = random_unitary(8, gen);
    QSDecomposition d;
    Eigen::MatrixXcd u1, u2, v1h, v2h;
    // Theta starts with a sentinel 9.0: the step must append its angles and keep what was already
    // there.
    std::vector<double> theta{9.0};
    d._cosine_sine_decomposition(u, u1, u2, theta, v1h, v2h);
    // For an 8x8 input, four angles are appended behind the sentinel, one per row of a 4x4 half.
    ASSERT_EQ(theta.size(), 5u);
    EXPECT_EQ(theta[0], 9.0);
    Eigen::MatrixXcd cs = Eigen::MatrixXcd::Zero(8, 8);
    for (int j = 0; j < 4; ++j) {
        const double t = theta[j + 1];
        EXPECT_GE(t, 0.0);
        EXPECT_LE(t, pi / 2);
        if (j > 0) {
            // theta[j] is the angle before t, so the cosines may not decrease and the angles do
            // not increase, within 1e-12.
            EXPECT_LE(std::cos(theta[j]), std::cos(t) + 1e-12);
        }
        // Rebuilds the middle factor: cos on both diagonals, -sin top right, sin bottom left, each
        // angle shared by rows j and j + 4.
        cs(j, j) = cs(j + 4, j + 4) = std::cos(t);
        cs(j, j + 4) = -std::sin(t);
        cs(j + 4, j) = std::sin(t);
    }
    Eigen::MatrixXcd left = Eigen::MatrixXcd::Zero(8, 8), right = Eigen::MatrixXcd::Zero(8, 8);
    left.topLeftCorner(4, 4) = u1;
    left.bottomRightCorner(4, 4) = u2;
    right.topLeftCorner(4, 4) = v1h;
    right.bottomRightCorner(4, 4) = v2h;
    // The three factors, diag(u1, u2) * CS * diag(v1h, v2h), must multiply back to u within 1e-10.
    EXPECT_LT(distance(left * cs * right, u), 1e-10);
}

TEST(QSDecomposition, entry_checks) {
    struct Case {
        const char* name;
        Eigen::MatrixXcd matrix;
        std::vector<std::size_t> qubits;
        int mode;
        const char* message;
    };
    // mode_1 also repeats a qubit, yet expects the mode message, so the mode is checked before
    // repeated qubits. six_by_six gets the power-of-two message while too_large gets the size
    // mismatch. The 4x2 and NaN inputs are refused only by the unitarity check.
    const std::vector<Case> cases = {
        {"mode_1", Eigen::MatrixXcd::Identity(4, 4), {0, 0}, 1, "supports qsd or csd"},
        {"mode_4", Eigen::MatrixXcd::Identity(4, 4), {0, 1}, 4, "supports qsd or csd"},
        {"repeated", Eigen::MatrixXcd::Identity(4, 4), {0, 0}, qsd, "input repeated qubits, need check"},
        {"too_large", Eigen::MatrixXcd::Identity(8, 8), {0, 1}, qsd, "matrix dim not matching qubits size"},
        {"six_by_six", Eigen::MatrixXcd::Identity(6, 6), {0, 1}, qsd, "matrix dim need 2**qnum"},
        {"empty", Eigen::MatrixXcd(), {}, qsd, "matrix dim need 2**qnum"},
        {"four_by_two", Eigen::MatrixXcd::Identity(4, 2), {0, 1}, csd, "is not a unitary matrix"},
        {"not_unitary", 2.0 * Eigen::MatrixXcd::Identity(4, 4), {0, 1}, qsd, "is not a unitary matrix"},
        {"nan", Eigen::MatrixXcd::Constant(4, 4, std::nan("")), {0, 1}, qsd, "is not a unitary matrix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must throw std::runtime_error whose text matches the listed message.
        expect_runtime_error([&] { QSDecomposition().decompose(c.matrix, c.qubits, c.mode, true); }, c.message, "");
    }
}

TEST(QSDecomposition, inner_failures_write_their_error_lines) {
    const Eigen::MatrixXcd id4 = Eigen::MatrixXcd::Identity(4, 4);
    {
        QSDecomposition d;
        // mode is set straight on the object to a value that is neither qsd nor csd, so the
        // demultiplexing hits its mode error.
        d.mode = 7;
        // FdCapture(2) collects what the code writes to file descriptor 2, standard error, while
        // the object lives.
        FdCapture err(2);
        EXPECT_THROW(d._demultiplex({id4, id4}, {0, 1, 2}), std::runtime_error);
        // The captured text is compared whole, so any change to the message or the location it
        // reports breaks this expectation.
        EXPECT_EQ(
            err.text(),
            "Decomposition.cpp 459 Zelqor3::QSDecomposition::_demultiplex QSDecomposition DecompositionMode error.\n");
    }
    {
        QSDecomposition d;
        // Three matrices where two are expected are refused with this message.
        expect_runtime_error([&] { d._qs_demultiplex({id4, id4, id4}, {0, 1, 2}); }, "um_vec size != 2 ", "");
    }
    {
        // Halves that are not unitary cannot be demultiplexed.
        QSDecomposition d;
        FdCapture err(2);
        EXPECT_THROW(d._qs_demultiplex({id4, 2.0 * id4}, {0, 1, 2}), std::runtime_error);
        EXPECT_EQ(
            err.text(),
            "Decomposition.cpp 560 Zelqor3::QSDecomposition::_qs_demultiplex Demultiplexing of unitary not correct!\n");
    }
    {
        QSDecomposition d;
        Eigen::MatrixXcd u1, u2, v1h, v2h;
        std::vector<double> theta;
        FdCapture err(2);
        // An all-ones 4x4 matrix is not unitary, so the cosine-sine split reports "csd fail!" and
        // throws.
        EXPECT_THROW(d._cosine_sine_decomposition(Eigen::MatrixXcd::Constant(4, 4, 1.0), u1, u2, theta, v1h, v2h),
                     std::runtime_error);
        EXPECT_EQ(err.text(), "Decomposition.cpp 433 Zelqor3::QSDecomposition::_cosine_sine_decomposition csd fail!\n");
    }
}

TEST(QSDecomposition, a_non_unitary_eigenvector_matrix_is_announced_on_standard_output) {
    // A non-finite half gives a Schur factor that is not unitary: the demultiplexing says so on
    // standard output, replaces it by the closest unitary and then fails its product check.
    Eigen::MatrixXcd broken = Eigen::MatrixXcd::Identity(4, 4);
    // One NaN entry below the diagonal makes the first half non-finite.
    broken(1, 0) = std::complex<double>(0.0, std::nan(""));
    QSDecomposition d;
    FdCapture out(1);
    FdCapture err(2);
    // The try block checks the exception's exact text; reaching the line after the call counts as
    // a failure.
    try {
        d._qs_demultiplex({broken, Eigen::MatrixXcd::Identity(4, 4)}, {0, 1, 2});
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Demultiplexing of unitary not correct!");
    }
    EXPECT_EQ(
        err.text(),
        "Decomposition.cpp 560 Zelqor3::QSDecomposition::_qs_demultiplex Demultiplexing of unitary not correct!\n");
    // Standard output must hold exactly this one line, and standard error the line checked above.
    EXPECT_EQ(out.text(), "need closest unitary\n");
}

// On a valid input, decompose in either mode writes nothing to standard output or standard error.
TEST(QSDecomposition, successful_decompositions_write_nothing) {
    std::mt19937 gen(27);
    const Eigen::MatrixXcd u = random_unitary(16, gen);
    FdCapture out(1);
    FdCapture err(2);
    for (int mode : {qsd, csd}) {
        // The false flag is used here; only the silence is checked, not the circuit.
        QSDecomposition().decompose(u, first_qubits(4), mode, false);
    }
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(out.text(), "");
}

// The run is repeated with one and eight OpenMP threads and must give identical parameters and
// targets, compared exactly.
TEST(QSDecomposition, results_do_not_depend_on_the_thread_count) {
    std::mt19937 gen(3);
    const Eigen::MatrixXcd u = random_unitary(32, gen);
    auto run = [&](int threads) {
        const int saved = omp_get_max_threads();
        omp_set_num_threads(threads);
        // Fixing the diagonalisation seed takes randomness out of the comparison; without it the
        // two runs could differ for that reason alone.
        set_diagonalisation_seed(77u);
        std::vector<double> params;
        for (const QGate& g : QSDecomposition().decompose(u, first_qubits(5), qsd, true).expanded_gates(false)) {
            for (double p : g.parameters()) params.push_back(p);
            // Target qubits are added as doubles, so the comparison also catches gates moved to
            // other qubits.
            for (std::size_t q : g.target_qubits()) params.push_back(static_cast<double>(q));
        }
        // Seed and thread count are put back so later tests run under the defaults; this happens
        // only if decompose returns normally.
        set_diagonalisation_seed(std::nullopt);
        omp_set_num_threads(saved);
        return params;
    };
    // A 32x32 input (five qubits) goes several levels deep in the recursion before the comparison.
    EXPECT_EQ(run(1), run(8));
}

TEST(matrix_approx_equal, entrywise_tolerance) {
    const Eigen::MatrixXcd a = Eigen::MatrixXcd::Identity(2, 2);
    Eigen::MatrixXcd b = a;
    b(0, 1) = 0.01;
    // The tolerance is inclusive: a difference of exactly 0.01 passes at 0.01 and fails at 0.009.
    EXPECT_TRUE(matrix_approx_equal(a, b, 0.01));
    EXPECT_FALSE(matrix_approx_equal(a, b, 0.009));
    // Matrices of different shapes are never equal, whatever the tolerance.
    EXPECT_FALSE(matrix_approx_equal(a, Eigen::MatrixXcd::Identity(2, 3), 1.0));
    b(1, 1) = std::nan("");
    // A NaN entry makes even a matrix compared with itself unequal.
    EXPECT_FALSE(matrix_approx_equal(b, b, 1.0));
}
