/*
 * Checks decompose_gate and its helpers by multiplying the gates they produce with circuit_unitary
 * and comparing the result with a reference matrix. The first test covers controlled and daggered
 * forms of many gate types and requires every produced gate to be at most two qubits wide. The
 * next test fixes the gate counts, the exact sequence for a CNOT with one extra control, and the
 * cases that give empty results. The remaining tests check that a daggered gate gives the inverted
 * list, that controlled_root_gate gives unitary roots even near the identity, and how short qubit
 * lists behave.
 */
#include "Utils/GateDecomposition.h"

#include "CircuitUnitary.h"

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/MathConstants.h"
#include "UnitaryChecks.h"

#include <gtest/gtest.h>

using namespace Zelqor3;
using namespace reference;

namespace {

// The dagger flag is set after the gate is built, so each case states daggering with one argument.
QGate make(int type, std::vector<std::size_t> targets, std::vector<std::size_t> controls, std::vector<double> params,
           bool dagger = false) {
    QGate g = QGateImplementation::implement(type, targets, controls, params);
    g.set_dagger(dagger);
    return g;
}

// For two-target types, base already includes the type's own control (controlled_low of X for
// CNOT). Only the listed controls still have to be added around it.
struct Case {
    const char* name;
    QGate gate;
    Eigen::MatrixXcd base;  // over the targets, before the dagger
};

}  // namespace

TEST(decompose_gate, multiplies_out_to_the_controlled_gate) {
    const Eigen::Matrix2cd t_gate = Eigen::Vector2cd(1, std::exp(I1 * (pi / 4))).asDiagonal();
    const Eigen::Matrix2cd u4 = std::exp(I1 * 0.3) * rz(0.5) * ry(1.2) * rz(-0.7);
    const Eigen::Matrix2cd u3 = (Eigen::Matrix2cd() << std::cos(0.4), -std::exp(I1 * 0.2) * std::sin(0.4),
                                 std::exp(I1 * 0.9) * std::sin(0.4), std::exp(I1 * 1.1) * std::cos(0.4))
                                    .finished();
    const Eigen::Matrix4cd cp = Eigen::Vector4cd(1, 1, 1, std::exp(I1 * 0.8)).asDiagonal();
    const Eigen::Matrix2cd phase = Eigen::Vector2cd(1, std::exp(I1 * 0.6)).asDiagonal();
    std::vector<Case> cases = {
        {"ccx_as_x", make(X, {9}, {2, 5}, {}), pauli_x()},
        {"cch", make(H, {0}, {1, 2}, {}), hadamard()},
        {"daggered_cct", make(T, {3}, {1, 2}, {}, true), t_gate},
        {"c3rx", make(RX, {0}, {1, 2, 3}, {0.3}), rx(0.3)},
        {"cc_u3", make(U3, {1}, {0, 2}, {0.8, 0.9, 0.2}), u3},
        {"c3_u4", make(U4, {4}, {0, 1, 2}, {0.3, 0.5, 1.2, -0.7}), u4},
        {"c4_y", make(Y, {0}, {1, 2, 3, 4}, {}), pauli_y()},
        {"toffoli_from_cnot", make(CNOT, {1, 2}, {0}, {}), controlled_low(pauli_x())},
        {"daggered_cnot", make(CNOT, {2, 0}, {1}, {}, true), controlled_low(pauli_x())},
        {"ccz", make(CZ, {0, 1}, {2, 3}, {}), controlled_low(pauli_z())},
        {"controlled_cu", make(CU, {0, 2}, {1}, {0.3, 0.5, 1.2, -0.7}), controlled_low(u4)},
        {"daggered_controlled_cu", make(CU, {2, 0}, {1}, {0.3, 0.5, 1.2, -0.7}, true), controlled_low(u4)},
        {"controlled_cp", make(CP, {0, 1}, {2}, {0.8}, true), cp},
        {"fredkin", make(SWAP, {1, 2}, {0}, {}), swap_gate()},
        {"daggered_fredkin", make(SWAP, {1, 2}, {0}, {}, true), swap_gate()},
        {"controlled_iswap", make(ISWAP, {0, 2}, {1}, {}), xy_rotation(pi / 4)},
        {"daggered_controlled_iswap", make(ISWAP, {0, 2}, {1}, {}, true), xy_rotation(pi / 4)},
        {"controlled_sqiswap", make(SQISWAP, {2, 0}, {1}, {}), xy_rotation(pi / 8)},
        {"daggered_controlled_sqiswap", make(SQISWAP, {0, 2}, {1}, {}, true), xy_rotation(pi / 8)},
        {"sqiswap_without_controls", make(SQISWAP, {0, 1}, {}, {}), xy_rotation(pi / 8)},
        // Types that go through the Shannon decomposition of their matrix.
        {"ccp", make(P, {0}, {1, 2}, {0.6}), phase},
        {"controlled_rzz", make(RZZ, {0, 2}, {1}, {0.4}), exp_pauli(0.4, kron(pauli_z(), pauli_z()))},
        {"daggered_controlled_rxx", make(RXX, {1, 2}, {0}, {0.7}, true), exp_pauli(0.7, kron(pauli_x(), pauli_x()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::size_t> controls = c.gate.control_qubits();
        const std::vector<std::size_t> targets = c.gate.target_qubits();
        // The register is the sorted union of controls and targets, so bit b is the b-th smallest
        // qubit. For ccx_as_x on 2, 5 and 9, target 9 is the top bit. The reference and
        // circuit_unitary use the same register, so their bit orders match.
        std::vector<std::size_t> reg = controls;
        reg.insert(reg.end(), targets.begin(), targets.end());
        std::sort(reg.begin(), reg.end());
        Eigen::MatrixXcd expected = expected_matrix(c.base, targets, controls, reg);
        // The adjoint of the whole controlled matrix is the controlled dagger of base, which is
        // what the decomposition must produce.
        if (c.gate.is_dagger()) {
            expected = expected.adjoint().eval();
        }
        const std::vector<QGate> gates = decompose_gate(c.gate);
        for (const QGate& g : gates) {
            EXPECT_LE(g.qubits_num(), 2u);
        }
        const Eigen::MatrixXcd got = circuit_unitary(gates, reg);
        // The ladder constructions are exact; the Shannon route is exact up to a global phase.
        if (std::string(c.name).rfind("cc", 0) == 0 && c.gate.gate_type() == P) {
            EXPECT_LT(distance_up_to_phase(got, expected), 1e-9);
        } else if (c.gate.gate_type() == RZZ || c.gate.gate_type() == RXX) {
            EXPECT_LT(distance_up_to_phase(got, expected), 1e-9);
        } else {
            EXPECT_LT(distance(got, expected), 1e-9);
        }
    }
}

TEST(decompose_gate, gate_counts_and_the_toffoli_shape) {
    struct CountCase {
        std::size_t qubits;
        std::size_t gates;
    };
    // Each count is three times the previous one plus two: 17 = 3*5 + 2, 53 = 3*17 + 2, 161 = 3*53
    // + 2. The target is qubit 0 and the controls are qubits 1 to n-1.
    for (const CountCase& c : std::vector<CountCase>{{3, 5}, {4, 17}, {5, 53}, {6, 161}}) {
        SCOPED_TRACE(c.qubits);
        std::vector<std::size_t> controls;
        for (std::size_t q = 1; q < c.qubits; ++q) controls.push_back(q);
        const auto gates = decompose_gate(make(H, {0}, controls, {}));
        EXPECT_EQ(gates.size(), c.gates);
        for (const QGate& g : gates) {
            EXPECT_EQ(g.control_qubits().size(), 1u);
            EXPECT_TRUE(g.gate_type() == RX || g.gate_type() == U4);
        }
    }

    // CNOT with one extra control: controls c0 = 4, c1 = 6, target t = 5.
    const auto gates = decompose_gate(make(CNOT, {6, 5}, {4}, {}));
    // The shape is: RX on c1 controlled by c0, daggered; U4 on t controlled by c1, daggered; the
    // same RX undaggered; then U4 on t controlled by c0; then U4 on t controlled by c1.
    ASSERT_EQ(gates.size(), 5u);
    const std::vector<std::tuple<int, std::size_t, std::size_t, bool>> expected = {
        {RX, 6, 4, true}, {U4, 5, 6, true}, {RX, 6, 4, false}, {U4, 5, 4, false}, {U4, 5, 6, false}};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gates[i].gate_type(), std::get<0>(expected[i]));
        EXPECT_EQ(gates[i].target_qubits(), std::vector<std::size_t>{std::get<1>(expected[i])});
        EXPECT_EQ(gates[i].control_qubits(), std::vector<std::size_t>{std::get<2>(expected[i])});
        EXPECT_EQ(gates[i].is_dagger(), std::get<3>(expected[i]));
    }
    EXPECT_NEAR(gates[0].parameters()[0], pi, 1e-15);

    // An identity under two controls and a barrier both decompose to no gates.
    EXPECT_TRUE(decompose_gate(make(I, {0}, {1, 2}, {})).empty());
    EXPECT_TRUE(decompose_gate(QGateImplementation::implement(BARRIER, {0, 1, 2}, {}, {})).empty());
    // Daggered CNOT and CZ are their own inverses and give the same list.
    EXPECT_EQ(decompose_gate(make(CZ, {0, 1}, {2}, {}, true)).size(), decompose_gate(make(CZ, {0, 1}, {2}, {})).size());
}

TEST(decompose_gate, a_daggered_gate_gives_the_inverted_list) {
    // CU, CP, SWAP, ISWAP and SQISWAP invert their circuit: the list reversed with every dagger flag
    // flipped and the angles kept. CNOT and CZ are their own inverses and ignore the flag.
    struct DaggerCase {
        const char* name;
        QGate gate;
        bool inverted;
    };
    const std::vector<DaggerCase> cases = {
        {"cu", make(CU, {0, 2}, {1}, {0.3, 0.5, 1.2, -0.7}), true},
        {"cp", make(CP, {2, 0}, {1, 3}, {0.8}), true},
        {"swap", make(SWAP, {1, 2}, {0}, {}), true},
        {"iswap", make(ISWAP, {0, 2}, {1}, {}), true},
        {"sqiswap", make(SQISWAP, {2, 0}, {1}, {}), true},
        {"cnot", make(CNOT, {1, 2}, {0}, {}), false},
        {"cz", make(CZ, {0, 1}, {2, 3}, {}), false},
    };
    for (const DaggerCase& c : cases) {
        SCOPED_TRACE(c.name);
        QGate daggered = c.gate;
        daggered.set_dagger(true);
        std::vector<QGate> plain = decompose_gate(c.gate);
        const std::vector<QGate> inverse = decompose_gate(daggered);
        // plain is reversed in place only for the inverting types, so the index-by-index
        // comparison below works for both kinds.
        if (c.inverted) {
            std::reverse(plain.begin(), plain.end());
        }
        ASSERT_EQ(inverse.size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(inverse[i].gate_type(), plain[i].gate_type());
            EXPECT_EQ(inverse[i].target_qubits(), plain[i].target_qubits());
            EXPECT_EQ(inverse[i].control_qubits(), plain[i].control_qubits());
            EXPECT_EQ(inverse[i].parameters(), plain[i].parameters());
            EXPECT_EQ(inverse[i].is_dagger(), c.inverted ? !plain[i].is_dagger() : plain[i].is_dagger());
        }
    }
}

TEST(controlled_root_gate, roots_stay_unitary_near_the_identity) {
    // The seed is fixed, so the random and nearly_degenerate matrices are the same on every run.
    std::mt19937 gen(19);
    struct RootCase {
        const char* name;
        Eigen::Matrix2cd u;
        int p;
    };
    const Eigen::Matrix2cd hermitian_small = 1e-9 * (pauli_x() + 0.3 * pauli_z());
    // nearly_identity is (I + iH) times the inverse of (I - iH). Because H is Hermitian and small,
    // this is a unitary within about 1e-9 of the identity.
    const std::vector<RootCase> cases = {
        {"identity", Eigen::Matrix2cd::Identity(), 4},
        {"minus_identity", -Eigen::Matrix2cd::Identity(), 2},
        {"nearly_identity",
         (Eigen::Matrix2cd::Identity() + I1 * hermitian_small) *
             (Eigen::Matrix2cd::Identity() + I1 * hermitian_small).adjoint().inverse(),
         8},
        {"nearly_identity_rotation", rx(1e-10) * rz(3e-11), 16},
        // Eigenvalues 1e-13 apart in a random basis: eigenvectors of a general solver lose their
        // orthogonality here.
        {"nearly_degenerate",
         [&] {
             const Eigen::Matrix2cd q = random_unitary(2, gen);
             return Eigen::Matrix2cd(q * Eigen::Vector2cd(1.0, std::exp(I1 * 1e-13)).asDiagonal() * q.adjoint());
         }(),
         4},
        {"x", pauli_x(), 2},
        {"random", random_unitary(2, gen), 32},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Asks for a p-th root of u on target 3 with control 1. The root w must be unitary to
        // 1e-12, and its p-th power must give u back to 1e-9; for example, with x and p = 2, w
        // times w must equal X.
        const QGate g = controlled_root_gate(3, 1, c.u, c.p);
        EXPECT_EQ(g.control_qubits(), std::vector<std::size_t>{1});
        EXPECT_EQ(g.target_qubits(), std::vector<std::size_t>{3});
        const Eigen::Matrix2cd w = one_qubit_matrix(g);
        EXPECT_LT(distance(w.adjoint() * w, Eigen::Matrix2cd::Identity()), 1e-12);
        Eigen::Matrix2cd power = Eigen::Matrix2cd::Identity();
        // The power is built by repeated multiplication, so rounding errors in w build up the same
        // way they would in a circuit of p copies.
        for (int k = 0; k < c.p; ++k) power = power * w;
        EXPECT_LT(distance(power, c.u), 1e-9);
    }
}

TEST(multi_controlled_u, short_qubit_lists) {
    // With one qubit there is nothing to control, so the result is a single gate whose unitary on
    // qubit 3 is the plain Hadamard.
    const auto single = multi_controlled_u({3}, hadamard()).expanded_gates(false);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_LT(distance(circuit_unitary(single, {3}), hadamard()), 1e-12);
    // An empty list has no target, so the controlled constructions throw, while the root ladders
    // just produce no gates.
    EXPECT_THROW(multi_controlled_u({}, hadamard()), std::runtime_error);
    EXPECT_THROW(multi_controlled_rx_pi({}), std::runtime_error);
    EXPECT_TRUE(rx_root_ladder({}, false).expanded_gates(false).empty());
    EXPECT_TRUE(u_root_ladder({}, hadamard(), true).expanded_gates(false).empty());
    // The last qubit is the target and the qubits before it are the controls, as the reference
    // call shows.
    const auto rx_pi = multi_controlled_rx_pi({0, 1, 2, 3}).expanded_gates(false);
    EXPECT_LT(distance(circuit_unitary(rx_pi, {0, 1, 2, 3}), expected_matrix(rx(pi), {3}, {0, 1, 2}, {0, 1, 2, 3})),
              1e-10);
}
