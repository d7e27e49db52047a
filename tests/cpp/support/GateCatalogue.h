// Every gate type with a matrix, described from its textbook definition: the matrix, and which of
// the gate's targets owns each index bit of that matrix. ExpectedMatrix() lays such a description on
// any frame of qubits by acting on basis states with bit operations.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateType.h"
#include "ReferenceGates.h"

namespace reference {

struct GateDefinition {
    std::string name;
    int type;
    std::size_t targets;
    std::size_t angles;
    std::function<Mat(const std::vector<double>&)> matrix;
    // bit_target[j]: the position in the target list of the qubit that owns bit j of `matrix`
    std::vector<int> bit_target;
    bool unitary = true;
};

inline std::vector<GateDefinition> gate_catalogue() {
    using A = const std::vector<double>&;
    using namespace Zelqor3;
    const std::vector<int> one{0};
    const std::vector<int> pair{0, 1};
    // controlled gates below put the control (the first target) on the more significant bit
    const std::vector<int> control_first{1, 0};
    return {
        {"P0", P0, 1, 0, [](A) { return ket0_bra0(); }, one, false},
        {"P1", P1, 1, 0, [](A) { return ket1_bra1(); }, one, false},
        {"I", I, 1, 0, [](A) { return identity(2); }, one},
        {"X", X, 1, 0, [](A) { return pauli_x(); }, one},
        {"Y", Y, 1, 0, [](A) { return pauli_y(); }, one},
        {"Z", Z, 1, 0, [](A) { return pauli_z(); }, one},
        {"X1", X1, 1, 0, [](A) { return rx(pi / 2); }, one},
        {"Y1", Y1, 1, 0, [](A) { return ry(pi / 2); }, one},
        {"Z1", Z1, 1, 0, [](A) { return rz(pi / 2); }, one},
        {"H", H, 1, 0, [](A) { return hadamard(); }, one},
        {"T", T, 1, 0, [](A) { return phase_gate(pi / 4); }, one},
        {"S", S, 1, 0, [](A) { return phase_gate(pi / 2); }, one},
        {"P", P, 1, 1, [](A a) { return phase_gate(a[0]); }, one},
        {"RX", RX, 1, 1, [](A a) { return rx(a[0]); }, one},
        {"RY", RY, 1, 1, [](A a) { return ry(a[0]); }, one},
        {"RZ", RZ, 1, 1, [](A a) { return rz(a[0]); }, one},
        {"RPHI", RPHI, 1, 2, [](A a) { return rphi(a[0], a[1]); }, one},
        {"U1", U1, 1, 1, [](A a) { return phase_gate(a[0]); }, one},
        {"U2", U2, 1, 2, [](A a) { return u3(pi / 2, a[0], a[1]); }, one},
        {"U3", U3, 1, 3, [](A a) { return u3(a[0], a[1], a[2]); }, one},
        {"U4", U4, 1, 4, [](A a) { return u4(a[0], a[1], a[2], a[3]); }, one},
        {"P00", P00, 2, 0, [](A) { return Mat(identity(4) - kron(ket1_bra1(), ket1_bra1())); }, pair, false},
        {"P11", P11, 2, 0, [](A) { return kron(ket1_bra1(), ket1_bra1()); }, pair, false},
        {"CNOT", CNOT, 2, 0, [](A) { return controlled_high(pauli_x()); }, control_first},
        {"CZ", CZ, 2, 0, [](A) { return controlled_high(pauli_z()); }, control_first},
        {"CU", CU, 2, 4, [](A a) { return controlled_high(u4(a[0], a[1], a[2], a[3])); }, control_first},
        {"CP", CP, 2, 1, [](A a) { return controlled_high(phase_gate(a[0])); }, control_first},
        {"MS", MS, 2, 0, [](A) { return exp_pauli(pi / 2, xx()); }, pair},
        {"RYY", RYY, 2, 1, [](A a) { return exp_pauli(a[0], yy()); }, pair},
        {"RXX", RXX, 2, 1, [](A a) { return exp_pauli(a[0], xx()); }, pair},
        {"RZZ", RZZ, 2, 1, [](A a) { return exp_pauli(a[0], zz()); }, pair},
        // Z on the first target, X on the second
        {"RZX", RZX, 2, 1, [](A a) { return exp_pauli(a[0], kron(pauli_x(), pauli_z())); }, pair},
        {"ISWAP", ISWAP, 2, 0, [](A) { return xy_rotation(pi / 4); }, pair},
        {"SQISWAP", SQISWAP, 2, 0, [](A) { return xy_rotation(pi / 8); }, pair},
        {"SWAP", SWAP, 2, 0, [](A) { return swap_gate(); }, pair},
        // two controls, then the flipped qubit
        {"TOFFOLI", TOFFOLI, 3, 0, [](A) { return toffoli(); }, {2, 1, 0}},
    };
}

// The catalogue entry of a gate type; throws std::logic_error for a type with no matrix.
inline const GateDefinition& catalogue_entry(int type) {
    static const std::vector<GateDefinition> catalogue = gate_catalogue();
    const auto it = std::find_if(catalogue.begin(), catalogue.end(),
                                 [type](const GateDefinition& def) { return def.type == type; });
    if (it == catalogue.end()) throw std::logic_error("no reference matrix for gate type " + std::to_string(type));
    return *it;
}

// The matrix over `frame` (bit k of an index belongs to frame[k]) of an operator `local` whose
// index bit j belongs to qubit bit_qubits[j], applied where every control is 1.
inline Mat expected_matrix(const Mat& local, const std::vector<std::size_t>& bit_qubits,
                           const std::vector<std::size_t>& controls, const std::vector<std::size_t>& frame) {
    auto bit_of = [&frame](std::size_t qubit) {
        return static_cast<std::size_t>(std::find(frame.begin(), frame.end(), qubit) - frame.begin());
    };
    const std::size_t dim = std::size_t{1} << frame.size();
    Mat out = Mat::Zero(static_cast<Eigen::Index>(dim), static_cast<Eigen::Index>(dim));
    for (std::size_t k = 0; k < dim; ++k) {
        const bool active =
            std::all_of(controls.begin(), controls.end(), [&](std::size_t c) { return (k >> bit_of(c)) & 1; });
        if (!active) {
            out(k, k) = 1.0;
            continue;
        }
        std::size_t l = 0;
        for (std::size_t j = 0; j < bit_qubits.size(); ++j) l |= ((k >> bit_of(bit_qubits[j])) & 1) << j;
        for (std::size_t r = 0; r < static_cast<std::size_t>(local.rows()); ++r) {
            std::size_t k2 = k;
            for (std::size_t j = 0; j < bit_qubits.size(); ++j) {
                const std::size_t b = bit_of(bit_qubits[j]);
                k2 = (k2 & ~(std::size_t{1} << b)) | (((r >> j) & 1) << b);
            }
            out(k2, k) += local(r, l);
        }
    }
    return out;
}

inline std::vector<std::size_t> sorted(std::vector<std::size_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The qubits that own the bits of a catalogue matrix, for a gate on `targets`.
inline std::vector<std::size_t> bit_qubits(const GateDefinition& def, const std::vector<std::size_t>& targets) {
    std::vector<std::size_t> out;
    for (int t : def.bit_target) out.push_back(targets[t]);
    return out;
}

}  // namespace reference
