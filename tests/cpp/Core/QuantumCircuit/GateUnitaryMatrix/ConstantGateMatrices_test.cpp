/*
 * Checks the record returned by constant_gate_matrices. Each fixed gate matrix is compared with
 * one built from reference projectors, Paulis, rotations and Kronecker products. Entries holding
 * 1/sqrt(2) are checked for exact equality with sqrt(0.5), and concurrent first callers must all
 * get the same record.
 */
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ReferenceGates.h"
#include "UnitaryChecks.h"

using namespace Zelqor3;
using namespace reference;

TEST(constant_gate_matrices, match_textbook_definitions) {
    const auto& k = constant_gate_matrices();
    const Mat p00 = identity(4) - kron(ket1_bra1(), ket1_bra1());
    const Mat p11 = kron(ket1_bra1(), ket1_bra1());
    const struct {
        std::string name;
        Mat actual;
        Mat expected;
    } cases[] = {
        {"P0", k.P0, ket0_bra0()},
        {"P1", k.P1, ket1_bra1()},
        {"P00", k.P00, p00},
        {"P11", k.P11, p11},
        {"I", k.I, identity(2)},
        {"X", k.X, pauli_x()},
        {"Y", k.Y, pauli_y()},
        {"Z", k.Z, pauli_z()},
        {"X1", k.X1, rx(pi / 2)},
        {"Y1", k.Y1, ry(pi / 2)},
        {"Z1", k.Z1, rz(pi / 2)},
        {"H", k.H, hadamard()},
        {"T", k.T, phase_gate(pi / 4)},
        {"S", k.S, phase_gate(pi / 2)},
        {"CZ", k.CZ, controlled_high(pauli_z())},
        {"CNOT", k.CNOT, controlled_high(pauli_x())},
        {"MS", k.MS, exp_pauli(pi / 2, xx())},
        {"SWAP", k.SWAP, swap_gate()},
        {"ISWAP", k.ISWAP, xy_rotation(pi / 4)},
        {"SQISWAP", k.SQISWAP, xy_rotation(pi / 8)},
        {"TOFFOLI", k.TOFFOLI,
         kron(identity(4) - kron(ket1_bra1(), ket1_bra1()), identity(2)) +
             kron(kron(ket1_bra1(), ket1_bra1()), pauli_x())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 1e-15 allows only last-bit rounding, which is tighter than the 1e-12 used for the angle
        // formulas.
        EXPECT_LT(distance(c.actual, c.expected), 1e-15);
    }
}

TEST(constant_gate_matrices, entries_made_of_the_constant_are_exact) {
    const auto& k = constant_gate_matrices();
    const double c = std::sqrt(0.5);  // the correctly rounded 1/sqrt(2)
    // EXPECT_EQ compares bits, so each entry must be exactly ±sqrt(0.5) or 0, with no other
    // rounding.
    EXPECT_EQ(k.H(1, 1), cd(-c, 0));
    EXPECT_EQ(k.X1(0, 1), cd(0, -c));
    EXPECT_EQ(k.Z1(0, 0), cd(c, -c));
    EXPECT_EQ(k.SQISWAP(2, 1), cd(0, c));
    EXPECT_EQ(k.MS(3, 0), cd(0, -c));
    EXPECT_EQ(k.S(1, 1), cd(0, 1));
}

TEST(constant_gate_matrices, one_record_shared_by_concurrent_first_callers) {
    std::vector<const ConstantGateMatrices*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot of seen, so the vector needs no lock, and join makes
    // the writes visible before the checks.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &constant_gate_matrices(); });
    for (auto& t : threads) t.join();
    for (const auto* p : seen) EXPECT_EQ(p, seen[0]);
    // Eight rows: the three-qubit TOFFOLI is present in the shared record.
    EXPECT_EQ(seen[0]->TOFFOLI.rows(), 8);
}
