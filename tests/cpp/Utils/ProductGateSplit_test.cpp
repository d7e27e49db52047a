/*
 * Checks that decompose_two_qubit_product_gate splits kron(l, r) into a phase and two
 * determinant-one 2x2 factors. It also checks that non-product inputs make it throw a
 * runtime_error whose text names the check that failed. The first test rebuilds each input from
 * the returned phase, l and r. The second test matches the exact messages, so rewording any
 * failure in the splitter breaks it.
 */
#include "Utils/ProductGateSplit.h"

#include "Core/QuantumCircuit/MathConstants.h"
#include "ReferenceGates.h"
#include "UnitaryChecks.h"

#include <gtest/gtest.h>

using namespace Zelqor3;
using namespace reference;

TEST(decompose_two_qubit_product_gate, products_are_split_into_unit_determinant_factors) {
    // A fixed seed makes the random cases repeat from run to run.
    std::mt19937 gen(3);
    struct Case {
        const char* name;
        Eigen::Matrix2cd l;
        Eigen::Matrix2cd r;
    };
    std::vector<Case> cases = {
        {"identity", Eigen::Matrix2cd::Identity(), Eigen::Matrix2cd::Identity()},
        // X on the high-order qubit leaves the top-left block singular.
        {"x_on_high_qubit", pauli_x(), hadamard()},
        {"x_on_low_qubit", hadamard(), pauli_x()},
        {"phased", std::exp(I1 * 2.5) * rz(0.3), ry(1.1)},
    };
    // All twenty random pairs share the name "random", so the trace alone does not tell which one
    // failed.
    for (int i = 0; i < 20; ++i) {
        cases.push_back({"random", random_unitary(2, gen), random_unitary(2, gen)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Eigen::Matrix4cd u = kron(c.l, c.r);
        const ProductGateFactors f = decompose_two_qubit_product_gate(u);
        // The phase is part of the rebuild, so an input that differs from kron(f.l, f.r) by a
        // scalar must report that scalar in f.phase.
        EXPECT_LT(distance(std::exp(I1 * f.phase) * kron(f.l, f.r), u), 1e-12);
        // With both determinants pinned to 1, the only freedom left is flipping the sign of both
        // factors together, which moves the phase by pi.
        EXPECT_LT(std::abs(f.l.determinant() - 1.0), 1e-12);
        EXPECT_LT(std::abs(f.r.determinant() - 1.0), 1e-12);
        // Because of that sign freedom the phase can be kept within pi/2 in magnitude; the 1e-15
        // slack lets a phase of exactly ±pi/2 pass after rounding.
        EXPECT_LE(std::abs(f.phase), pi / 2 + 1e-15);
    }
}

TEST(decompose_two_qubit_product_gate, entangling_gates_are_rejected_with_the_failing_check) {
    struct Case {
        const char* name;
        Eigen::Matrix4cd u;
        const char* message;
    };
    // An interaction of 1e-3 leaves the gate close to a product but not one, so the deviation
    // check must be tighter than that.
    const Eigen::Matrix4cd nearly_product = kron(rx(0.4), ry(0.9)) * weyl_interaction(1e-3, 0, 0);
    // CNOT controlled by the high-order qubit: [[I, 0], [0, X]].
    Eigen::Matrix4cd cnot_high = Eigen::Matrix4cd::Zero();
    cnot_high.block<2, 2>(0, 0) = Eigen::Matrix2cd::Identity();
    cnot_high.block<2, 2>(2, 2) = pauli_x();
    // The zero matrix must stop at the detR check, while the NaN input is expected past both
    // determinant checks and caught only by the deviation check.
    const std::vector<Case> cases = {
        {"cz", controlled_low(pauli_z()),
         "decompose_two_qubit_product_gate: decomposition failed: deviation too large"},
        {"cnot_high", cnot_high, "decompose_two_qubit_product_gate: unable to decompose: detL < 0.9"},
        {"swap", swap_gate(), "decompose_two_qubit_product_gate: unable to decompose: detR < 0.1"},
        {"zero", Eigen::Matrix4cd::Zero(), "decompose_two_qubit_product_gate: unable to decompose: detR < 0.1"},
        {"nearly_product", nearly_product,
         "decompose_two_qubit_product_gate: decomposition failed: deviation too large"},
        {"nan", Eigen::Matrix4cd::Constant(std::nan("")),
         "decompose_two_qubit_product_gate: decomposition failed: deviation too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A try/catch is used instead of EXPECT_THROW so the message can be compared; an exception
        // of another type escapes and fails the test.
        try {
            decompose_two_qubit_product_gate(c.u);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
