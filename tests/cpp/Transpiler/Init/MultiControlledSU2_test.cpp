/*
 * Checks the multi-controlled decompositions from MultiControlledSU2.h against dense reference
 * unitaries. Each test builds a gate list, multiplies it out with reference_unitary over a small
 * register, and compares it entry by entry, within kTol, to the controlled matrix that
 * controlled_dense builds from an oracle gate. scattered_controls gives each test a shuffled but
 * repeatable control order, and fixed-seed mt19937 generators supply the random matrices and
 * angles. only_small_gates checks that no output gate spans more than two qubits. Besides
 * exactness, the tests pin gate counts (a ladder of 1, 15, 31, then 20k - 12 gates for k
 * controls), the exact refusal messages, and the mirrored order of daggered decompositions.
 */
#include "Transpiler/Init/MultiControlledSU2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "../Translation/GateFormulas.h"
#include "Core/QuantumCircuit/GateFactory.h"

namespace {

using namespace Zelqor3;
namespace ref = reference_unitary;

// Entry tolerance for every equal_exactly comparison in the file. It leaves room for rounding
// across lists of several hundred gates.
constexpr double kTol = 1e-9;

// The dense unitary of u on target, applied where every control is 1, over `qubit_count` qubits.
Eigen::MatrixXcd controlled_dense(const Eigen::Matrix2cd& u, const std::vector<std::size_t>& controls,
                                  std::size_t target, std::size_t qubit_count) {
    // The expected matrix comes from the reference simulator's own handling of an oracle gate with
    // added controls, not from any routine under test.
    return ref::unitary({make_gate_oracle({target}, u).control(controls)}, qubit_count);
}

// Controls spread over qubits 1..m in a seeded order, the target on qubit 0: a decomposition that
// mixes up which control is which shows up.
std::vector<std::size_t> scattered_controls(std::size_t m, unsigned seed) {
    // Fills 1..m (m = 3 gives {1, 2, 3}) and then shuffles with a generator seeded by seed, so
    // each call site sees the same permutation on every run. m = 0 yields an empty list.
    std::vector<std::size_t> controls(m);
    std::iota(controls.begin(), controls.end(), std::size_t{1});
    std::mt19937 gen(seed);
    std::shuffle(controls.begin(), controls.end(), gen);
    return controls;
}

// Builds a U(2) matrix as a global phase times RZ RY RZ, with four angles drawn uniformly from
// [-pi, pi]. Its determinant is generally not 1, so the ZYZ path gets matrices outside SU(2).
Eigen::Matrix2cd random_unitary_2x2(std::mt19937& gen) {
    std::uniform_real_distribution<double> angle(-ref::kPi, ref::kPi);
    return std::exp(ref::kI * angle(gen)) * ref::rz(angle(gen)) * ref::ry(angle(gen)) * ref::rz(angle(gen));
}

// True when every gate reports at most two qubits. An empty list also passes.
bool only_small_gates(const std::vector<QGate>& gates) {
    return std::all_of(gates.begin(), gates.end(), [](const QGate& g) { return g.qubits_num() <= 2; });
}

// A Toffoli with controls 2 and 0 on target 1 must take 15 gates and multiply to the doubly
// controlled X within kTol.
TEST(toffoli_sequence, is_exactly_the_doubly_controlled_x) {
    const std::vector<QGate> gates = make_toffoli_sequence(2, 0, 1);
    ASSERT_EQ(gates.size(), 15u);
    EXPECT_TRUE(ref::equal_exactly(ref::unitary(gates, 3), controlled_dense(ref::pauli_x(), {2, 0}, 1, 3), kTol));
}

// The argument lists the controls first and the target last: {3, 1, 0, 2} means controls 3, 1, 0
// and target 2. The expansion must hold 31 gates.
TEST(make_c3x_circuit, is_exactly_the_triply_controlled_x) {
    const std::vector<QGate> gates = make_c3x_circuit({3, 1, 0, 2}).expanded_gates(false);
    ASSERT_EQ(gates.size(), 31u);
    EXPECT_TRUE(ref::equal_exactly(ref::unitary(gates, 4), controlled_dense(ref::pauli_x(), {3, 1, 0}, 2, 4), kTol));
}

TEST(make_mcx_circuit, exact_with_borrowed_ancillas_and_the_stated_sizes) {
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE("k = " + std::to_string(k));
        // qubit 0 is the target, then k controls, then k - 2 ancillas in arbitrary states
        const std::size_t ancilla_count = k >= 4 ? static_cast<std::size_t>(k - 2) : 0;
        const std::size_t n = 1 + static_cast<std::size_t>(k) + ancilla_count;
        const std::vector<std::size_t> controls = scattered_controls(static_cast<std::size_t>(k), 7u + k);
        std::vector<std::size_t> ancillas(ancilla_count);
        // Filling through reverse iterators numbers the ancillas downwards. For k = 5 they are {8,
        // 7, 6}, so ascending ancilla order is not assumed.
        std::iota(ancillas.rbegin(), ancillas.rend(), static_cast<std::size_t>(k) + 1);
        const QCircuit circuit = make_mcx_circuit(k, controls, ancillas, 0);
        const std::vector<QGate> gates = circuit.expanded_gates(false);
        // Expected sizes are one gate for a single control, 15 for the Toffoli and 31 for C3X.
        // From four controls on, with borrowed ancillas, the count is 20k - 12: 68 for k = 4 and
        // 88 for k = 5.
        const std::size_t expected_count = k == 1   ? 1
                                           : k == 2 ? 15
                                           : k == 3 ? 31
                                                    : static_cast<std::size_t>(20 * k - 12);
        EXPECT_EQ(gates.size(), expected_count);
        if (k == 3) {
            // With three controls the circuit holds a single item, which expands into the 31
            // gates.
            EXPECT_EQ(circuit.m_items.size(), 1u);
        }
        // The reference is the plain controlled X acting as identity on the ancillas. Any lasting
        // change to an ancilla, whatever its starting state, therefore breaks equality.
        EXPECT_TRUE(ref::equal_exactly(ref::unitary(gates, n), controlled_dense(ref::pauli_x(), controls, 0, n), kTol));
    }
}

TEST(make_mcx_circuit, refuses_a_count_that_is_not_the_number_of_controls) {
    try {
        // Three controls are claimed but only two are given. The mismatch must raise runtime_error
        // with exactly this message.
        make_mcx_circuit(3, {1, 2}, {}, 0);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Decompose error!!!!!!!!");
    }
}

// For zero to six shuffled controls on target 0, the X, phase, rotation and ZYZ decompositions
// must each reproduce the controlled matrix over m + 1 qubits.
TEST(decompose_multi_controlled, every_operation_is_exact_for_zero_to_six_controls) {
    std::mt19937 gen(11);
    // The angles include pi and a small 1e-3 value, besides ordinary positive and negative ones.
    const double lambdas[] = {0.7, -2.3, ref::kPi, 1e-3};
    for (std::size_t m = 0; m <= 6; ++m) {
        SCOPED_TRACE("controls = " + std::to_string(m));
        const std::size_t n = m + 1;
        const std::vector<std::size_t> c = scattered_controls(m, 100u + static_cast<unsigned>(m));

        const std::vector<QGate> x = decompose_multi_controlled_x(make_gate_x(0).control(c), c, 0);
        EXPECT_TRUE(only_small_gates(x));
        EXPECT_TRUE(ref::equal_exactly(ref::unitary(x, n), controlled_dense(ref::pauli_x(), c, 0, n), kTol)) << "X";

        for (double lambda : lambdas) {
            const std::vector<QGate> p = decompose_multi_controlled_phase(make_gate_p(0, lambda).control(c), c, 0);
            EXPECT_TRUE(only_small_gates(p));
            EXPECT_TRUE(ref::equal_exactly(ref::unitary(p, n), controlled_dense(ref::phase(lambda), c, 0, n), kTol))
                << "P " << lambda;
        }

        const double theta = 1.234;
        const struct {
            QGate gate;
            Eigen::Matrix2cd matrix;
        } rotations[] = {{make_gate_rx(0, theta), ref::rx(theta)},
                         {make_gate_ry(0, theta), ref::ry(theta)},
                         {make_gate_rz(0, theta), ref::rz(theta)}};
        for (const auto& r : rotations) {
            // The su2 routine takes the control count separately from the list. m is passed so
            // that the two agree.
            const std::vector<QGate> s = decompose_multi_controlled_su2(r.gate.control(c), static_cast<int>(m), c, 0);
            EXPECT_TRUE(ref::equal_exactly(ref::unitary(s, n), controlled_dense(r.matrix, c, 0, n), kTol))
                << "SU2 of " << r.gate.m_name;
            // The output is required to use only small gates from two controls up. With zero or
            // one control, only exactness is checked.
            if (m >= 2) {
                EXPECT_TRUE(only_small_gates(s));
            }
        }

        // Three random U(2) matrices are drawn per control count from the single generator seeded
        // with 11, so each count gets different matrices.
        for (int trial = 0; trial < 3; ++trial) {
            const Eigen::Matrix2cd u = random_unitary_2x2(gen);
            const QGate g = make_gate_oracle({0}, u).control(c);
            const std::vector<QGate> z = decompose_multi_controlled_zyz(g, c, 0);
            EXPECT_TRUE(only_small_gates(z));
            EXPECT_TRUE(ref::equal_exactly(ref::unitary(z, n), controlled_dense(u, c, 0, n), kTol)) << "ZYZ";
        }
    }
}

TEST(decompose_multi_controlled_su2, general_matrices_with_one_real_diagonal_are_exact) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> angle(-ref::kPi, ref::kPi);
    for (int n = 2; n <= 5; ++n) {
        for (int trial = 0; trial < 4; ++trial) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", trial " + std::to_string(trial));
            // SU(2) = [[a, -conj(b)], [b, conj(a)]]; a real gives a real main diagonal, b real a real
            // secondary one.
            const double t = angle(gen);
            const double f = angle(gen);
            // Even trials make a real (real main diagonal) and odd trials make b real (real
            // secondary diagonal), covering both accepted shapes.
            const bool main_real = trial % 2 == 0;
            const ref::cd a = main_real ? ref::cd(std::cos(t)) : std::cos(t) * std::exp(ref::kI * f);
            const ref::cd b = main_real ? std::sin(t) * std::exp(ref::kI * f) : ref::cd(std::sin(t));
            // The determinant is a conj(a) + b conj(b) = cos^2 t + sin^2 t = 1, which the su2
            // routine requires.
            const Eigen::Matrix2cd u = ref::m2(a, -std::conj(b), b, std::conj(a));
            const std::vector<std::size_t> c = scattered_controls(static_cast<std::size_t>(n), 40u + trial);
            const std::vector<QGate> s = decompose_multi_controlled_su2(make_gate_oracle({0}, u).control(c), n, c, 0);
            const std::size_t q = static_cast<std::size_t>(n) + 1;
            EXPECT_TRUE(ref::equal_exactly(ref::unitary(s, q), controlled_dense(u, c, 0, q), kTol));
            // a complex secondary diagonal is handled between two H gates on the target
            const bool secondary_real = std::fabs(b.imag()) < 1e-10;
            const auto ladder = [](int k) { return k == 1 ? 1 : k == 2 ? 15 : k == 3 ? 31 : 20 * k - 12; };
            // n controls split into k1 = ceil(n/2) and k2 = floor(n/2). For n = 5 that is 2*31 +
            // 2*15 + 4 = 96 gates, plus 2 for the H pair when b is complex.
            const std::size_t expected =
                static_cast<std::size_t>(2 * ladder((n + 1) / 2) + 2 * ladder(n / 2) + 4 + (secondary_real ? 0 : 2));
            EXPECT_EQ(s.size(), expected);
        }
    }
}

TEST(decompose_multi_controlled_su2, minus_identity_and_refusals) {
    const std::vector<std::size_t> c = {1, 2, 3};
    const Eigen::Matrix2cd minus_one = -Eigen::Matrix2cd::Identity();
    // Minus identity has determinant 1 and a real diagonal, so it is accepted. The oracle passed
    // carries no controls of its own, yet the result matches the version controlled by c.
    const std::vector<QGate> s = decompose_multi_controlled_su2(make_gate_oracle({0}, minus_one), 3, c, 0);
    EXPECT_TRUE(ref::equal_exactly(ref::unitary(s, 4), controlled_dense(minus_one, c, 0, 4), kTol));

    const struct {
        const char* name;
        Eigen::Matrix2cd matrix;
        const char* message;
    } refused[] = {
        // modulus 1 but another phase: accepted it would give a different gate
        {"determinant e^0.3i", std::exp(ref::kI * 0.15) * Eigen::Matrix2cd::Identity(),
         "Unitary must have determinant 1."},
        {"determinant -1", ref::pauli_z(), "Unitary must have determinant 1."},
        {"no real diagonal", ref::rz(0.4) * ref::rx(0.7), "Matrix must have one real diagonal."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        try {
            decompose_multi_controlled_su2(make_gate_oracle({0}, r.matrix), 3, c, 0);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
}

TEST(decompose_multi_controlled_su2, sizes_and_splits) {
    const QGate ry = make_gate_ry(0, 0.8);
    // With zero controls the result is one gate. With one control it is a single gate carrying
    // control 4.
    EXPECT_EQ(decompose_multi_controlled_su2(ry, 0, {}, 0).size(), 1u);
    const std::vector<QGate> one = decompose_multi_controlled_su2(ry.control({4}), 1, {4}, 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].control_qubits(), std::vector<std::size_t>{4});

    // RY(0.8) with two controls gives 8 gates. They start with a CNOT from control 1 to target 0,
    // then RY(-0.2) (the angle divided by four and negated), then daggered gates from control 2.
    const std::vector<QGate> two = decompose_multi_controlled_su2(ry.control({1, 2}), 2, {1, 2}, 0);
    ASSERT_EQ(two.size(), 8u);
    EXPECT_EQ(two[0].gate_type(), CNOT);
    EXPECT_EQ(two[0].target_qubits(), (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(two[1].gate_type(), RY);
    EXPECT_DOUBLE_EQ(two[1].parameters()[0], -0.2);
    EXPECT_TRUE(two[2].is_dagger());
    EXPECT_EQ(two[2].target_qubits(), (std::vector<std::size_t>{2, 0}));
    EXPECT_TRUE(two[3].is_dagger());
    // RX has a purely imaginary secondary diagonal, which costs the 2 extra gates of the H pair.
    // RY is real throughout, so it needs only 8.
    EXPECT_EQ(decompose_multi_controlled_su2(make_gate_rx(0, 0.8), 2, {1, 2}, 0).size(), 10u);

    // four ladders (two of k1, two of k2 controls) and four W gates
    const auto ladder = [](int k) { return k == 1 ? 1 : k == 2 ? 15 : k == 3 ? 31 : 20 * k - 12; };
    // RZ has a zero, hence real, secondary diagonal, so no H pair is added. For n = 9, k1 = 5 and
    // k2 = 4 give 2*88 + 2*68 + 4 = 316 gates.
    for (int n = 2; n <= 9; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        std::vector<std::size_t> c(static_cast<std::size_t>(n));
        std::iota(c.begin(), c.end(), std::size_t{1});
        const int k1 = (n + 1) / 2;
        const int k2 = n / 2;
        EXPECT_EQ(decompose_multi_controlled_su2(make_gate_rz(0, 0.3), n, c, 0).size(),
                  static_cast<std::size_t>(2 * ladder(k1) + 2 * ladder(k2) + 4));
    }
}

TEST(decompose_multi_controlled, small_cases_give_the_stated_lists) {
    // With no controls, the phase comes back as a single P gate.
    const std::vector<QGate> p0 = decompose_multi_controlled_phase(make_gate_p(3, 0.5), {}, 3);
    ASSERT_EQ(p0.size(), 1u);
    EXPECT_EQ(p0[0].gate_type(), P);

    // With one control, the result is a controlled RZ plus a gate on the control qubit whose angle
    // is 0.25, half of 0.5.
    const std::vector<QGate> p1 = decompose_multi_controlled_phase(make_gate_p(0, 0.5), {2}, 0);
    ASSERT_EQ(p1.size(), 2u);
    EXPECT_EQ(p1[0].gate_type(), RZ);
    EXPECT_EQ(p1[0].control_qubits(), std::vector<std::size_t>{2});
    EXPECT_EQ(p1[1].target_qubits(), std::vector<std::size_t>{2});
    EXPECT_DOUBLE_EQ(p1[1].parameters()[0], 0.25);

    std::vector<std::size_t> forty(40);
    std::iota(forty.begin(), forty.end(), std::size_t{1});
    // With forty controls, the last angle must equal 2^-40 exactly, since EXPECT_EQ allows no
    // tolerance.
    const std::vector<QGate> p40 = decompose_multi_controlled_phase(make_gate_p(0, 1.0), forty, 0);
    EXPECT_EQ(p40.back().parameters()[0], std::ldexp(1.0, -40));
    EXPECT_TRUE(only_small_gates(p40));

    // X with no controls comes out as three gates with a P in the middle.
    const std::vector<QGate> x0 = decompose_multi_controlled_x(make_gate_x(1), {}, 1);
    ASSERT_EQ(x0.size(), 3u);
    EXPECT_EQ(x0[1].gate_type(), P);

    // The identity yields an empty list. A diagonal phase yields gates but never an RY.
    EXPECT_TRUE(decompose_multi_controlled_zyz(make_gate_oracle({0}, Eigen::Matrix2cd::Identity()), {1, 2}, 0).empty());
    const std::vector<QGate> diagonal = decompose_multi_controlled_zyz(make_gate_oracle({0}, ref::phase(0.9)), {1}, 0);
    EXPECT_FALSE(diagonal.empty());
    EXPECT_TRUE(std::none_of(diagonal.begin(), diagonal.end(), [](const QGate& g) { return g.gate_type() == RY; }));
}

TEST(decompose_multi_controlled, a_daggered_gate_gives_the_adjoint_list) {
    const std::vector<std::size_t> c = {1, 2, 3};
    const QGate p = make_gate_p(0, 0.9).control(c);
    const QGate x = make_gate_x(0).control(c);
    const QGate u = make_gate_u3(0, 0.4, 1.1, -0.6).control(c);
    const struct {
        const char* name;
        std::vector<QGate> plain;
        std::vector<QGate> daggered;
    } cases[] = {
        {"phase", decompose_multi_controlled_phase(p, c, 0), decompose_multi_controlled_phase(p.dagger(), c, 0)},
        {"x", decompose_multi_controlled_x(x, c, 0), decompose_multi_controlled_x(x.dagger(), c, 0)},
        {"zyz", decompose_multi_controlled_zyz(u, c, 0), decompose_multi_controlled_zyz(u.dagger(), c, 0)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(k.plain.size(), k.daggered.size());
        // Entry i of the plain list must match entry size - 1 - i of the daggered list in type and
        // qubits, with the opposite dagger flag: the list reversed and each gate inverted.
        for (std::size_t i = 0; i < k.plain.size(); ++i) {
            const QGate& a = k.plain[i];
            const QGate& b = k.daggered[k.daggered.size() - 1 - i];
            EXPECT_EQ(a.gate_type(), b.gate_type());
            EXPECT_EQ(a.qubits(), b.qubits());
            EXPECT_NE(a.is_dagger(), b.is_dagger());
        }
        // The whole daggered product must also equal the adjoint over 4 qubits, covering target 0
        // and controls 1..3.
        EXPECT_TRUE(ref::equal_exactly(ref::unitary(k.daggered, 4), ref::unitary(k.plain, 4).adjoint(), kTol));
    }
}

}  // namespace
