/*
 * Tests two-qubit block resynthesis: unitary_synthesis on a DAG block, and the helpers
 * kronecker_2x2, is_product_gate and split_product_gate. synthesize puts a gate list into a
 * one-block DAG and runs unitary_synthesis on slot 1 of three result slots, so it can check that
 * the neighbouring slots stay empty and unflagged. Results are compared with dense_unitary up to a
 * global phase. The matrix helpers build exact products, near-identity entangling gates and
 * rounded products to probe split_product_gate near its tolerance, with second_schmidt_value as
 * the distance measure.
 */
#include "Transpiler/Optimization/BlockResynthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/MathConstants.h"
#include "DenseSimulator.h"
#include "RandomCircuits.h"

namespace {

using namespace Zelqor3;
using transpiler_test::dense_unitary;
using transpiler_test::equal_exactly;
using transpiler_test::equal_up_to_phase;

// Builds a gate from a raw type with no controls, for types used below without a factory helper,
// such as SWAP, SQISWAP, RX and Measure.
QGate gate_of(int type, std::vector<std::size_t> targets, std::vector<double> angles = {}) {
    return QGate(type, std::move(targets), std::vector<std::size_t>{}, angles);
}

// Holds the input gates, the expanded gates written to the block's result slot, and that slot's
// changed flag.
struct Synthesis {
    std::vector<QGate> block_gates;
    std::vector<QGate> result;
    bool changed;
};

// One block holding every gate of the list, in list order, with the given qubits.
Synthesis synthesize(const std::vector<QGate>& gates, std::vector<std::uint64_t> qubits) {
    DAGQCircuit dag;
    dag.append_gates(gates, false);
    TwoQubitBlock block{qubits, {}};
    // Every vertex of the fresh DAG enters the block in vertex order, so the block covers the
    // whole list.
    for (const DAGVertex& v : dag.vertices) block.vertex_ids.push_back(v.id);
    std::vector<QCircuit> results(3);
    std::vector<std::uint8_t> changed(3, 0);
    // Using index 1 of three slots lets the checks below catch any write to the wrong slot.
    unitary_synthesis(dag, block, 1, results, changed);
    EXPECT_TRUE(results[0].m_items.empty());
    EXPECT_TRUE(results[2].m_items.empty());
    EXPECT_EQ(changed[0] + changed[2], 0);
    // changed is kept as a uint8_t per slot and turned into bool here.
    return {gates, results[1].expanded_gates(false), changed[1] != 0};
}

std::vector<int> types_of(const std::vector<QGate>& gates) {
    std::vector<int> types;
    for (const auto& g : gates) types.push_back(g.m_gate_type);
    return types;
}

TEST(unitary_synthesis, cases) {
    struct Case {
        std::string name;
        std::vector<QGate> gates;
        std::vector<std::uint64_t> qubits;
        bool changed;
        std::vector<int> result_types;
        std::vector<std::vector<std::size_t>> result_qubits;
    };
    // Product blocks yield U4 gates for the non-identity factors, higher qubit first. Entangling
    // blocks yield one ORACLE on the ascending pair. A block with only one two-qubit gate, or one
    // containing a Measure, is left unchanged.
    const std::vector<Case> cases = {
        {"two CNOTs vanish", {make_gate_cnot(0, 1), make_gate_cnot(0, 1)}, {0, 1}, true, {}, {}},
        {"an entangling block becomes one ORACLE",
         {make_gate_h(0), make_gate_cnot(0, 1), make_gate_h(0), make_gate_cnot(0, 1)},
         {0, 1},
         true,
         {ORACLE},
         {{0, 1}}},
        {"a product keeps only its non-identity factor",
         {make_gate_cz(0, 1), make_gate_cz(0, 1), make_gate_x(1)},
         {0, 1},
         true,
         {U4},
         {{1}}},
        {"a product on both qubits, high qubit first",
         {make_gate_cz(0, 1), make_gate_x(0), make_gate_cz(0, 1), make_gate_t(1)},
         {0, 1},
         true,
         {U4, U4},
         {{1}, {0}}},
        {"descending block qubits: the lower is r0",
         {make_gate_cnot(3, 1), gate_of(RX, {1}, {0.4}), make_gate_cz(1, 3), make_gate_h(3)},
         {3, 1},
         true,
         {ORACLE},
         {{1, 3}}},
        {"daggered gates enter as their adjoints",
         {make_gate_t(0).dagger(), make_gate_cnot(1, 0), gate_of(SQISWAP, {0, 1}).dagger(), make_gate_s(1).dagger()},
         {1, 0},
         true,
         {ORACLE},
         {{0, 1}}},
        {"one two-qubit gate is left alone",
         {make_gate_h(0), make_gate_cnot(0, 1), make_gate_t(1)},
         {0, 1},
         false,
         {},
         {}},
        {"a mark leaves the block alone",
         {make_gate_cnot(0, 1), gate_of(Measure, {0}), make_gate_cnot(0, 1)},
         {0, 1},
         false,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Synthesis s = synthesize(c.gates, c.qubits);
        EXPECT_EQ(s.changed, c.changed);
        EXPECT_EQ(types_of(s.result), c.result_types);
        std::vector<std::vector<std::size_t>> qubits;
        for (const auto& g : s.result) qubits.push_back(g.qubits());
        EXPECT_EQ(qubits, c.result_qubits);
        // Only changed blocks are checked for equivalence. Four qubits cover qubit 3, which one
        // case uses.
        if (c.changed) {
            EXPECT_TRUE(equal_up_to_phase(dense_unitary(s.result, 4), dense_unitary(c.gates, 4), 1e-10));
        }
    }
}

TEST(unitary_synthesis, a_gate_off_the_block_throws_and_touches_nothing) {
    DAGQCircuit dag;
    dag.append_gates({make_gate_cnot(0, 1), make_gate_h(2), make_gate_cnot(0, 1)}, false);
    std::vector<QCircuit> results(1);
    std::vector<std::uint8_t> changed(1, 0);
    try {
        // Block {0, 1} lists vertex 2, the H on qubit 2. The call must throw and leave both the
        // result slot and its flag untouched.
        unitary_synthesis(dag, TwoQubitBlock{{0, 1}, {0, 1, 2}}, 0, results, changed);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unitary_synthesis error");
    }
    EXPECT_TRUE(results[0].m_items.empty());
    EXPECT_EQ(changed[0], 0);
}

TEST(unitary_synthesis, random_two_qubit_blocks_keep_their_unitary) {
    for (std::uint64_t seed = 0; seed < 100; ++seed) {
        SCOPED_TRACE(seed);
        transpiler_test::RandomCircuitOptions options;
        options.dagger_share = 0.3;
        // Over the 100 seeds, the two-qubit share rises from 0.3 to 0.795, and the length cycles
        // through 4..15 gates.
        options.two_qubit_share = 0.3 + 0.005 * static_cast<double>(seed);
        // Qubits 0 and 1 of the random circuit become block qubits 2 and 1 (a descending pair).
        std::vector<QGate> gates = transpiler_test::random_gates(seed, 2, 4 + seed % 12, options);
        for (auto& g : gates)
            for (auto& q : g.m_target_qubits) q = q == 0 ? 2 : 1;
        const Synthesis s = synthesize(gates, {2, 1});
        if (!s.changed) continue;
        // A changed block comes back as at most two gates, matching the single ORACLE or the up to
        // two U4 factors seen above.
        EXPECT_LE(s.result.size(), 2u);
        EXPECT_TRUE(equal_up_to_phase(dense_unitary(s.result, 3), dense_unitary(gates, 3), 1e-9));
    }
}

// Index 2i + a puts x's index on the high bit: k(2i+a, 2j+b) = x(i,j) y(a,b).
TEST(kronecker_2x2, left_factor_on_the_high_bit) {
    const Eigen::Matrix2cd x = transpiler_test::random_unitary(1, 2);
    const Eigen::Matrix2cd y = transpiler_test::random_unitary(2, 2);
    const Eigen::Matrix4cd k = kronecker_2x2(x, y);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b) EXPECT_EQ(k(2 * i + a, 2 * j + b), x(i, j) * y(a, b));
}

// A global phase of e^{0.3i} must not stop a product from being recognized. SWAP, CNOT and a
// random 4x4 unitary must be rejected.
TEST(is_product_gate, cases) {
    const Eigen::Matrix4cd swap = dense_unitary(std::vector<QGate>{gate_of(SWAP, {0, 1})}, 2);
    const Eigen::Matrix4cd cnot = dense_unitary(std::vector<QGate>{make_gate_cnot(0, 1)}, 2);
    const Eigen::Matrix4cd product =
        kronecker_2x2(transpiler_test::random_unitary(3, 2), transpiler_test::random_unitary(4, 2));
    EXPECT_TRUE(is_product_gate(Eigen::Matrix4cd::Identity()));
    EXPECT_TRUE(is_product_gate(product));
    EXPECT_TRUE(is_product_gate(std::polar(1.0, 0.3) * product));
    EXPECT_FALSE(is_product_gate(swap));
    EXPECT_FALSE(is_product_gate(cnot));
    EXPECT_FALSE(is_product_gate(transpiler_test::random_unitary(5, 4)));
}

// Uniform in [0, 1) from the generator's own bits, so a seed draws the same numbers everywhere.
double uniform(std::mt19937_64& gen) { return static_cast<double>(gen() >> 11) * 0x1.0p-53; }

// A one-qubit unitary whose corners are small: RZ(f) RY(t) RZ(l) with t within about 2e-5 of 0 or of pi,
// so two entries have a magnitude of about 1e-5 (on the diagonal or off it), times a global phase.
Eigen::Matrix2cd small_corner_unitary(std::mt19937_64& gen) {
    // twice_corner lies in [1e-5, 3e-5). The low bit of the next draw picks t or pi - t, so either
    // sin(t/2) or cos(t/2) is between about 0.5e-5 and 1.5e-5.
    const double twice_corner = 2e-5 * (0.5 + uniform(gen));
    const double t = gen() % 2 ? twice_corner : pi - twice_corner;
    // Computes diag(e^{-ia/2}, e^{ia/2}) directly from its definition.
    const auto rz = [](double a) {
        return Eigen::Matrix2cd(Eigen::Vector2cd(std::polar(1.0, -a / 2), std::polar(1.0, a / 2)).asDiagonal());
    };
    Eigen::Matrix2cd ry;
    ry << std::cos(t / 2), -std::sin(t / 2), std::sin(t / 2), std::cos(t / 2);
    return std::polar(1.0, 2 * pi * uniform(gen)) * rz(2 * pi * uniform(gen)) * ry * rz(2 * pi * uniform(gen));
}

// e^(i eps G) for a random Hermitian G of unit spectral norm: an entangling gate within eps of the identity.
Eigen::Matrix4cd near_identity(double eps, std::mt19937_64& gen) {
    Eigen::Matrix4cd h;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) h(i, j) = {uniform(gen) - 0.5, uniform(gen) - 0.5};
    // h + h^dagger is Hermitian. Dividing each eigenvalue by the largest magnitude puts the
    // spectrum in [-1, 1], so no phase exceeds eps.
    const Eigen::Matrix4cd g = h + h.adjoint();
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix4cd> eigen(g);
    const double norm = eigen.eigenvalues().cwiseAbs().maxCoeff();
    Eigen::Vector4cd phases;
    for (int k = 0; k < 4; ++k) phases(k) = std::polar(1.0, eps * eigen.eigenvalues()(k) / norm);
    // V diag(e^{i eps lambda / norm}) V^dagger is unitary and lies within about eps of the
    // identity.
    return eigen.eigenvectors() * phases.asDiagonal() * eigen.eigenvectors().adjoint();
}

// a (x) b multiplied out of four Kronecker products of random factors, as a block's gates multiply into
// its unitary: a product up to the rounding of each step.
Eigen::Matrix4cd rounded_product(const Eigen::Matrix2cd& a, const Eigen::Matrix2cd& b, std::mt19937_64& gen) {
    Eigen::Matrix2cd a_so_far = Eigen::Matrix2cd::Identity();
    Eigen::Matrix2cd b_so_far = Eigen::Matrix2cd::Identity();
    Eigen::Matrix4cd u = Eigen::Matrix4cd::Identity();
    // Three steps apply a random x (x) y while the x and y factors are tracked separately. The
    // final (a A^dagger) (x) (b B^dagger) cancels them, so the exact value is a (x) b, but the 4x4
    // matrix carries each step's rounding.
    for (int step = 0; step < 3; ++step) {
        const Eigen::Matrix2cd x = transpiler_test::random_unitary(gen(), 2);
        const Eigen::Matrix2cd y = transpiler_test::random_unitary(gen(), 2);
        u = (kronecker_2x2(x, y) * u).eval();
        a_so_far = (x * a_so_far).eval();
        b_so_far = (y * b_so_far).eval();
    }
    return kronecker_2x2(a * a_so_far.adjoint(), b * b_so_far.adjoint()) * u;
}

// The second largest singular value of u rearranged so that a (x) b becomes the rank-one vec(a) vec(b)^T,
// written out here from that definition: how far u is from the nearest Kronecker product.
double second_schmidt_value(const Eigen::Matrix4cd& u) {
    // The realignment m(2a+c, 2b+d) = u(2a+b, 2c+d) turns a (x) b into the rank-one vec(a)
    // vec(b)^T. The second singular value is therefore zero for an exact product and grows with
    // entanglement.
    Eigen::Matrix4cd m;
    for (int a = 0; a < 2; ++a)
        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < 2; ++b)
                for (int d = 0; d < 2; ++d) m(2 * a + c, 2 * b + d) = u(2 * a + b, 2 * c + d);
    return Eigen::JacobiSVD<Eigen::Matrix4cd>(m).singularValues()(1);
}

TEST(split_product_gate, returns_the_product_closest_to_the_block) {
    // Exact products and blocks within 1e-12 .. 3e-6 of one, with Haar-random factors or factors with
    // corners of about 1e-5; every block that counts as a product must split into factors whose Kronecker
    // product stays within a small multiple of its distance from the nearest product (plus rounding).
    std::size_t products = 0;
    for (std::uint64_t seed = 0; seed < 4000; ++seed) {
        std::mt19937_64 gen(seed);
        // seed mod 4 chooses which factors have small corners (1 high, 2 low, 3 both). Seeds with
        // seed mod 8 below 4 stay exact; the rest are perturbed by eps = 10^x with x uniform in
        // [-12, -5.5].
        const bool small_high = seed % 4 == 1 || seed % 4 == 3;
        const bool small_low = seed % 4 == 2 || seed % 4 == 3;
        const Eigen::Matrix2cd a0 =
            small_high ? small_corner_unitary(gen) : Eigen::Matrix2cd(transpiler_test::random_unitary(gen(), 2));
        const Eigen::Matrix2cd b0 =
            small_low ? small_corner_unitary(gen) : Eigen::Matrix2cd(transpiler_test::random_unitary(gen(), 2));
        const bool exact = seed % 8 < 4;
        const double eps = exact ? 0.0 : std::pow(10.0, -12 + 6.5 * uniform(gen));
        const Eigen::Matrix4cd product = rounded_product(a0, b0, gen);
        const Eigen::Matrix4cd u = exact ? product : Eigen::Matrix4cd(product * near_identity(eps, gen));
        // Only blocks accepted by is_product_gate are split. The final check requires more than
        // 3000 of the 4000 to be accepted.
        if (!is_product_gate(u)) continue;
        ++products;
        const double sigma = second_schmidt_value(u);
        SCOPED_TRACE(::testing::Message()
                     << "seed " << seed << (exact ? ", exact" : ", eps ") << eps << ", sigma " << sigma
                     << (small_high ? ", small corners high" : "") << (small_low ? ", small corners low" : ""));
        const auto [a, b] = split_product_gate(u);
        // The rebuilt product must lie within 4 sigma + 1e-12 of u entrywise. b must have
        // determinant 1, which fixes how the phase is split between the factors.
        EXPECT_LE((kronecker_2x2(a, b) - u).cwiseAbs().maxCoeff(), 4 * sigma + 1e-12);
        EXPECT_NEAR(std::abs(b.determinant() - 1.0), 0.0, 1e-10);
    }
    EXPECT_GT(products, 3000u);
}

TEST(split_product_gate, factors_multiply_back) {
    const Eigen::Matrix2cd x = (Eigen::Matrix2cd() << 0, 1, 1, 0).finished();
    // The corners of 1e-7 are normalized by sqrt(1 + 1e-14), so the matrix stays unitary.
    const Eigen::Matrix2cd nearly_x = (Eigen::Matrix2cd() << 1e-7, 1, 1, -1e-7).finished() / std::sqrt(1 + 1e-14);
    struct Case {
        std::string name;
        Eigen::Matrix2cd a;
        Eigen::Matrix2cd b;
    };
    std::vector<Case> cases = {
        {"identity", Eigen::Matrix2cd::Identity(), Eigen::Matrix2cd::Identity()},
        {"zero corner on the high qubit", x, transpiler_test::random_unitary(6, 2)},
        {"zero corner, phase", std::polar(1.0, 2.0) * x, transpiler_test::random_unitary(7, 2)},
        {"almost a zero corner", nearly_x, transpiler_test::random_unitary(8, 2)},
        {"zero corner on the low qubit", transpiler_test::random_unitary(9, 2), x},
    };
    for (std::uint64_t seed = 10; seed < 40; seed += 2)
        cases.push_back({"random " + std::to_string(seed), transpiler_test::random_unitary(seed, 2),
                         transpiler_test::random_unitary(seed + 1, 2)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Eigen::Matrix4cd u = kronecker_2x2(c.a, c.b);
        const auto [a, b] = split_product_gate(u);
        // Exact products must rebuild within 1e-10. b must match the given low factor up to phase,
        // because its determinant is fixed at 1 and any remaining phase goes to a.
        EXPECT_TRUE(equal_exactly(kronecker_2x2(a, b), u, 1e-10));
        EXPECT_NEAR(std::abs(b.determinant() - 1.0), 0.0, 1e-10);
        EXPECT_TRUE(equal_up_to_phase(b, c.b, 1e-10));
    }
}

}  // namespace
