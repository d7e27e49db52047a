/*
 * Tests TwoQubitDecomposer, which turns a 4x4 unitary and two qubit indices into a circuit of u4
 * and CZ gates, and the shared instance from shared_two_qubit_decomposer. Each test expands the
 * result with expanded_gates(false) and rebuilds it with circuit_unitary on the same qubit list.
 * The rebuilt matrix is then compared with the target, exactly or up to phase. Cases cover the CZ
 * count for generic and special Weyl classes, the global phase, fidelity near class boundaries,
 * qubit placement, argument errors, singular inputs, the traces that pick the CZ count, concurrent
 * use and matrix_equal_up_to_phase.
 */
#include "Utils/TwoQubitDecomposer.h"

#include "CircuitUnitary.h"
#include "Core/QuantumCircuit/MathConstants.h"
#include "UnitaryChecks.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Zelqor3;
using namespace reference;

namespace {

// These ids are compared with QGate::gate_type(), so they must match the library's numbering.
constexpr int u4_type = 23;
constexpr int cz_type = 27;

// Every gate must be a plain u4 or CZ gate with no controls and no dagger, so that its unitary
// follows from its targets and parameters alone.
void expect_only_u4_and_cz(const std::vector<QGate>& gates) {
    for (const QGate& g : gates) {
        EXPECT_TRUE(g.gate_type() == u4_type || g.gate_type() == cz_type) << g.m_name;
        EXPECT_TRUE(g.control_qubits().empty());
        EXPECT_FALSE(g.is_dagger());
    }
}

}  // namespace

TEST(TwoQubitDecomposer, random_unitaries_are_rebuilt_exactly_with_three_cz) {
    // This decomposer is built locally, while the other tests use the shared instance.
    const TwoQubitDecomposer decomposer;
    std::mt19937 gen(42);
    for (int trial = 0; trial < 100; ++trial) {
        SCOPED_TRACE(trial);
        const Eigen::MatrixXcd u = random_unitary(4, gen);
        const std::vector<QGate> gates = decomposer.decompose(u, {0, 1}).expanded_gates(false);
        expect_only_u4_and_cz(gates);
        // A random unitary has no special structure, so exactly three CZ are expected.
        EXPECT_EQ(count_type(gates, cz_type), 3);
        // No factor of a generic target is dropped, so the global phase is kept too.
        EXPECT_LT(distance(circuit_unitary(gates, {0, 1}), u), 1e-10);
    }
}

TEST(TwoQubitDecomposer, special_gates_use_the_fewest_cz) {
    std::mt19937 gen(8);
    struct Case {
        const char* name;
        Eigen::Matrix4cd u;
        int cz;
        double tolerance;
    };
    // The same right factor local is reused in several cases, while each case draws a fresh left
    // factor.
    const Eigen::Matrix4cd local = random_local(gen);
    // The cases with tolerance 1e-4 let the decomposer snap small Weyl offsets to a cheaper class.
    // A b offset of 1e-6 near the controlled class must be absorbed into one CZ, but an a offset
    // of 2e-6 must still cost two CZ at full precision.
    const std::vector<Case> cases = {
        {"identity", Eigen::Matrix4cd::Identity(), 0, 1e-12},
        {"phased_identity", std::exp(I1 * 0.3) * Eigen::Matrix4cd::Identity(), 0, 1e-12},
        {"product", random_local(gen), 0, 1e-10},
        {"product_with_identity_half", kron(Eigen::Matrix2cd::Identity(), ry(0.8)), 0, 1e-10},
        {"cz", controlled_low(pauli_z()), 1, 1e-10},
        {"cnot", controlled_low(pauli_x()), 1, 1e-10},
        {"dressed_cnot", random_local(gen) * controlled_low(pauli_x()) * random_local(gen), 1, 1e-10},
        {"iswap", xy_rotation(pi / 4), 2, 1e-10},
        {"c_zero_class", random_local(gen) * weyl_interaction(0.6, 0.3, 0.0) * local, 2, 1e-10},
        {"swap", swap_gate(), 3, 1e-10},
        {"near_identity", random_local(gen) * weyl_interaction(3e-6, 1e-6, 0) * local, 0, 1e-4},
        // Only the b residue is absorbed by the controlled class; an a residue would need a second CZ.
        {"near_cz", random_local(gen) * weyl_interaction(pi / 4, 1e-6, 0) * local, 1, 1e-4},
        {"off_cz", random_local(gen) * weyl_interaction(pi / 4 - 2e-6, 0, 0) * local, 2, 1e-10},
        {"near_swap", local * weyl_interaction(pi / 4 - 1e-6, pi / 4 - 1e-6, pi / 4 - 1e-6), 3, 1e-4},
    };
    const TwoQubitDecomposer& decomposer = shared_two_qubit_decomposer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QGate> gates = decomposer.decompose(c.u, {0, 1}).expanded_gates(false);
        expect_only_u4_and_cz(gates);
        EXPECT_EQ(count_type(gates, cz_type), c.cz);
        // k CZ allow at most 2k + 2 u4 gates, for example at most 8 for three CZ; fewer is allowed
        // because identity factors may be left out.
        EXPECT_LE(count_type(gates, u4_type), 2 * c.cz + 2);
        // This comparison is up to phase because dropping an identity factor also drops its phase.
        EXPECT_LT(distance_up_to_phase(circuit_unitary(gates, {0, 1}), c.u), c.tolerance);
    }
    // The identity target gives an empty circuit.
    EXPECT_TRUE(decomposer.decompose(Eigen::Matrix4cd::Identity(), {0, 1}).expanded_gates(false).empty());
}

TEST(TwoQubitDecomposer, fewer_cz_keep_the_global_phase_when_no_factor_is_dropped) {
    // Random local gates on both sides keep every one-qubit factor in the circuit, so the circuit
    // must equal the target with its phase: this checks the phase carried for 0, 1 and 2 CZ and for
    // the special classes that the Weyl step folds.
    std::mt19937 gen(61);
    // A random global phase drawn from [-pi, pi] is applied to each target.
    std::uniform_real_distribution<double> angle(-pi, pi);
    struct Case {
        const char* name;
        Eigen::Matrix4cd core;
        int cz;
    };
    const std::vector<Case> cases = {
        {"product", Eigen::Matrix4cd::Identity(), 0},
        {"cz", controlled_low(pauli_z()), 1},
        {"cnot", controlled_low(pauli_x()), 1},
        {"controlled_class", weyl_interaction(quarter_pi, 0, 0), 1},
        {"iswap", xy_rotation(pi / 4), 2},
        {"c_zero_class", weyl_interaction(0.6, 0.3, 0.0), 2},
        {"swap", swap_gate(), 3},
        {"mirrored_swap_class", weyl_interaction(quarter_pi, quarter_pi, -quarter_pi), 3},
        {"partial_swap_class", weyl_interaction(0.3, 0.3, 0.3), 3},
        {"flipped_partial_swap_class", weyl_interaction(0.3, 0.3, -0.3), 3},
        {"equal_last_two_class", weyl_interaction(0.6, 0.2, 0.2), 3},
        {"opposite_last_two_class", weyl_interaction(0.6, 0.2, -0.2), 3},
    };
    const TwoQubitDecomposer& decomposer = shared_two_qubit_decomposer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 5; ++trial) {
            // Random local gates on both sides make every one-qubit factor non-trivial, so none is
            // dropped.
            const Eigen::Matrix4cd u = std::exp(I1 * angle(gen)) * random_local(gen) * c.core * random_local(gen);
            const std::vector<QGate> gates = decomposer.decompose(u, {0, 1}).expanded_gates(false);
            ASSERT_EQ(count_type(gates, cz_type), c.cz);
            // Since nothing is dropped, the u4 count must be exactly 2k + 2, and the comparison
            // below includes the phase.
            ASSERT_EQ(count_type(gates, u4_type), 2 * c.cz + 2);
            EXPECT_LT(distance(circuit_unitary(gates, {0, 1}), u), 1e-10);
        }
    }
}

TEST(TwoQubitDecomposer, near_equal_first_two_coordinates_keep_the_fidelity_bound) {
    // Targets whose first two Weyl coordinates differ by less than the specialisation's threshold:
    // the circuit may move them together, at a fidelity loss of at most 1e-9.
    auto fidelity_loss = [](const Eigen::MatrixXcd& circuit, const Eigen::MatrixXcd& target) {
        const double overlap = std::abs((target.adjoint() * circuit).trace());
        // This is the average gate fidelity for dimension 4, (|tr(T†C)|² + 4) / 20; for C = T the
        // trace is 4 and the loss is 1 - 20/20 = 0.
        return 1.0 - (overlap * overlap + 4.0) / 20.0;
    };
    const TwoQubitDecomposer& decomposer = shared_two_qubit_decomposer();
    {
        // Here the first two coordinates differ by 4.9e-5, and an rz(pi/2) acts on one qubit.
        const Eigen::MatrixXcd u = weyl_interaction(0.3 + 4.9e-5, 0.3, 0.1) * kron(rz(pi / 2), identity(2));
        const auto gates = decomposer.decompose(u, {0, 1}).expanded_gates(false);
        EXPECT_LE(fidelity_loss(circuit_unitary(gates, {0, 1}), u), 1e-9);
    }
    // Points on the faces c = b and c = -b, with a - b on both sides of where the partial-swap
    // classes stop and the equal-first-two class takes over.
    std::mt19937 gen(4102);
    for (double b : {0.15, 0.3, 0.5}) {
        for (double c_sign : {1.0, -1.0}) {
            // The gaps straddle the point where the partial-swap classes give way, and each one
            // must still meet the 1e-9 bound.
            for (double gap : {1e-6, 3e-5, 4.3e-5, 4.4e-5, 4.6e-5, 4.8e-5, 4.9e-5, 4.99e-5, 5.1e-5}) {
                SCOPED_TRACE(testing::Message() << "b " << b << ", c " << c_sign * b << ", a - b " << gap);
                const Eigen::MatrixXcd u =
                    random_local(gen) * weyl_interaction(b + gap, b, c_sign * b) * random_local(gen);
                const auto gates = decomposer.decompose(u, {0, 1}).expanded_gates(false);
                EXPECT_LE(fidelity_loss(circuit_unitary(gates, {0, 1}), u), 1e-9);
            }
        }
    }
}

TEST(TwoQubitDecomposer, product_targets_put_each_factor_on_its_qubit) {
    // The left Kronecker factor acts on qubits[1], the right one on qubits[0]; an identity factor
    // (up to phase) is left out.
    std::mt19937 gen(62);
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE(trial);
        const Eigen::Matrix2cd a = random_unitary(2, gen);
        const Eigen::Matrix2cd phased_identity = std::exp(I1 * 0.3) * Eigen::Matrix2cd::Identity();
        // Each pair holds a target and the qubit expected to carry a. kron(I, a) puts a on
        // qubits[0] = 3, and kron(a, phased identity) puts it on qubits[1] = 8.
        const std::vector<std::pair<Eigen::Matrix4cd, std::size_t>> cases = {
            {kron(Eigen::Matrix2cd::Identity(), a), 3},
            {kron(a, phased_identity), 8},
        };
        for (const auto& [u, qubit] : cases) {
            const std::vector<QGate> gates = shared_two_qubit_decomposer().decompose(u, {3, 8}).expanded_gates(false);
            // The identity half, with or without the 0.3 phase, emits no gate, so exactly one gate
            // remains.
            ASSERT_EQ(gates.size(), 1u);
            EXPECT_EQ(gates[0].target_qubits(), std::vector<std::size_t>{qubit});
            // The check is up to phase because the dropped factor's phase is not carried onto the
            // remaining gate.
            EXPECT_LT(distance_up_to_phase(one_qubit_matrix(gates[0]), a), 1e-10);
        }
    }
}

TEST(TwoQubitDecomposer, gates_land_on_the_given_qubits_low_bit_first) {
    std::mt19937 gen(5);
    const Eigen::MatrixXcd u = random_unitary(4, gen);
    // The qubit list is given in descending order, so the first entry, 7, must act as the low bit.
    const std::vector<QGate> gates = shared_two_qubit_decomposer().decompose(u, {7, 3}).expanded_gates(false);
    for (const QGate& g : gates) {
        for (std::size_t q : g.target_qubits()) {
            EXPECT_TRUE(q == 7 || q == 3);
        }
        if (g.gate_type() == cz_type) {
            // CZ targets must be listed in the order the qubits were given.
            EXPECT_EQ(g.target_qubits(), (std::vector<std::size_t>{7, 3}));
        }
    }
    // Placement must not disturb the global phase: the comparison is exact.
    EXPECT_LT(distance(circuit_unitary(gates, {7, 3}), u), 1e-10);
}

TEST(TwoQubitDecomposer, rejects_bad_targets_and_qubit_lists) {
    struct Case {
        const char* name;
        Eigen::MatrixXcd target;
        std::vector<std::size_t> qubits;
        const char* message;
    };
    // Every message is matched exactly; a dimension that is not 4x4 and a qubit list that is not
    // two distinct indices each have their own text.
    const std::vector<Case> cases = {
        {"2x2", Eigen::MatrixXcd::Identity(2, 2), {0, 1}, "Expected a 4x4 matrix for target."},
        {"4x2", Eigen::MatrixXcd::Identity(4, 2), {0, 1}, "Expected a 4x4 matrix for target."},
        {"one_qubit", Eigen::MatrixXcd::Identity(4, 4), {0}, "Expected two distinct qubits for target."},
        {"no_qubits", Eigen::MatrixXcd::Identity(4, 4), {}, "Expected two distinct qubits for target."},
        {"repeated", Eigen::MatrixXcd::Identity(4, 4), {2, 2}, "Expected two distinct qubits for target."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            shared_two_qubit_decomposer().decompose(c.target, c.qubits);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(TwoQubitDecomposer, singular_targets_fail_instead_of_giving_nan_gates) {
    for (const Eigen::MatrixXcd& target : {Eigen::MatrixXcd(Eigen::MatrixXcd::Zero(4, 4)),
                                           Eigen::MatrixXcd(Eigen::MatrixXcd::Constant(4, 4, std::nan("")))}) {
        // Zero and NaN matrices must throw rather than return gates built from NaN values.
        EXPECT_THROW(shared_two_qubit_decomposer().decompose(target, {0, 1}), std::runtime_error);
    }
}

TEST(TwoQubitDecomposer, traces_pick_the_cz_count) {
    const TwoQubitDecomposer& d = shared_two_qubit_decomposer();
    // The basis is checked to sit at Weyl coordinates (pi/4, 0, 0).
    EXPECT_NEAR(d.basis.a, pi / 4, 1e-12);
    EXPECT_NEAR(d.basis.b, 0.0, 1e-12);
    EXPECT_NEAR(d.basis.c, 0.0, 1e-12);
    WeylDecomposition w;
    w.a = pi / 4;
    w.b = pi / 4;
    w.c = 0.0;
    const auto t = d.traces(w);
    // A modulus of 4 is a perfect trace overlap of 4x4 unitaries, so two CZ suffice for the point
    // (pi/4, pi/4, 0).
    EXPECT_NEAR(std::abs(t[2]), 4.0, 1e-12);
    // The three-CZ entry must equal 4 exactly, with no tolerance.
    EXPECT_EQ(t[3], std::complex<double>(4.0, 0.0));
}

TEST(TwoQubitDecomposer, shared_instance_serves_concurrent_callers) {
    std::mt19937 gen(77);
    std::vector<Eigen::MatrixXcd> targets;
    for (int i = 0; i < 8; ++i) {
        targets.push_back(random_unitary(4, gen));
    }
    // Errors start at 1.0, so a thread that never writes its slot leaves a failing value.
    std::vector<double> errors(targets.size(), 1.0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // i is captured by value and each thread writes only errors[i], so no two threads write
        // the same slot.
        threads.emplace_back([&, i] {
            const TwoQubitDecomposer& d = shared_two_qubit_decomposer();
            double worst = 0.0;
            for (int r = 0; r < 20; ++r) {
                const auto gates = d.decompose(targets[i], {0, 1}).expanded_gates(false);
                worst = std::max(worst, distance(circuit_unitary(gates, {0, 1}), targets[i]));
            }
            errors[i] = worst;
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (double e : errors) {
        EXPECT_LT(e, 1e-10);
    }
    // Repeated calls must return the same address, meaning there is a single shared instance.
    EXPECT_EQ(&shared_two_qubit_decomposer(), &shared_two_qubit_decomposer());
}

TEST(matrix_equal_up_to_phase, compares_the_normalised_overlap) {
    std::mt19937 gen(3);
    const Eigen::MatrixXcd a = random_unitary(4, gen);
    EXPECT_TRUE(matrix_equal_up_to_phase(a, std::exp(I1 * 2.1) * a, 1e-12));
    EXPECT_FALSE(matrix_equal_up_to_phase(a, random_unitary(4, gen), 1e-12));
    // Zero matrices and empty matrices compare unequal even to themselves.
    EXPECT_FALSE(matrix_equal_up_to_phase(Eigen::MatrixXcd::Zero(2, 2), Eigen::MatrixXcd::Zero(2, 2), 1e-12));
    EXPECT_FALSE(matrix_equal_up_to_phase(Eigen::MatrixXcd(), Eigen::MatrixXcd(), 1e-12));
    try {
        // A size mismatch throws invalid_argument instead of returning false.
        matrix_equal_up_to_phase(Eigen::MatrixXcd::Identity(2, 2), Eigen::MatrixXcd::Identity(4, 4), 1e-12);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Matrices A and B must have the same dimensions.");
    }
}
