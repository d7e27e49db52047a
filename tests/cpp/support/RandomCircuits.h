#pragma once

// Seeded random circuits for property tests: the same seed gives the same circuit on every platform
// (the generator is std::mt19937_64 and every draw is made with integer arithmetic or the generator's
// own bits, never with a distribution whose algorithm the standard library may choose).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace transpiler_test {

struct RandomCircuitOptions {
    // Gate types to draw from; empty lists mean "every type of that width" (see all_*_types()).
    std::vector<int> one_qubit_types;
    std::vector<int> two_qubit_types;
    // Share of gates drawn as two-qubit gates (when the circuit has two qubits or more).
    double two_qubit_share = 0.4;
    // Chances per gate of a random two-qubit ORACLE, a BARRIER over all qubits, a Measure on one qubit,
    // and a TOFFOLI on three qubits (the last needs three qubits).
    double oracle_share = 0.0;
    double barrier_share = 0.0;
    double measure_share = 0.0;
    double toffoli_share = 0.0;
    // Chance that a drawn gate gets its dagger flag set.
    double dagger_share = 0.0;
    // Chance that a one-qubit gate gets one control on another qubit (so it acts on two qubits).
    double control_share = 0.0;
};

// Every one-qubit type with a unitary: I, X, Y, Z, X1, Y1, Z1, H, T, S, P, RX, RY, RZ, RPHI, U1, U2, U3, U4.
const std::vector<int>& all_one_qubit_types();
// Every two-qubit type: CNOT, CZ, CU, CP, MS, RYY, RXX, RZZ, RZX, ISWAP, SQISWAP, SWAP.
const std::vector<int>& all_two_qubit_types();

// The gate list of random_circuit() with the same arguments.
std::vector<Zelqor3::QGate> random_gates(std::uint64_t seed, std::size_t qubits, std::size_t gates,
                                         const RandomCircuitOptions& options = {});

// A circuit of `gates` gates on qubits 0 .. qubits - 1, one gate item each.
Zelqor3::QCircuit random_circuit(std::uint64_t seed, std::size_t qubits, std::size_t gates,
                                 const RandomCircuitOptions& options = {});

// A Haar-distributed-enough random unitary of dimension dim (QR of a Gaussian matrix, phases fixed).
Eigen::MatrixXcd random_unitary(std::uint64_t seed, Eigen::Index dim);

}  // namespace transpiler_test
