#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/Pass/GateOperands.h"

namespace Zelqor3 {
namespace translation_gates {

// Translation reads a gate's qubits and angles through these, which refuse a missing one in translation's words.
[[noreturn]] inline void throw_missing_operand(const QGate& gate, const char* operand, std::size_t has,
                                               std::size_t takes) {
    throw std::out_of_range("translating " + gate_type_label(gate.m_gate_type) + ": the gate has " +
                            std::to_string(has) + " " + operand + (has == 1 ? "" : "s") + "; it takes " +
                            std::to_string(takes));
}

// The gate's qubit at `index` of its controls-then-targets order, without building that list.
inline std::size_t qubit_at(const QGate& gate, std::size_t index) {
    const std::size_t controls = gate.m_control_qubits.size();
    if (index < controls) return gate.m_control_qubits[index];
    if (index - controls >= gate.m_target_qubits.size()) {
        throw_missing_operand(gate, "qubit", gate.qubits_num(),
                              std::max(index + 1, type_qubit_count(gate.m_gate_type)));
    }
    return gate.m_target_qubits[index - controls];
}

// The gate's angle at `index`.
inline double angle_at(const QGate& gate, std::size_t index) {
    if (index >= gate.m_parameters.size()) {
        throw_missing_operand(gate, "angle", gate.m_parameters.size(),
                              std::max(index + 1, type_angle_count(gate.m_gate_type)));
    }
    return gate.m_parameters[index];
}

// The two qubits of a two-qubit gate: the control (or first qubit) and the target (or second qubit).
struct Pair {
    std::size_t q0;
    std::size_t q1;
};

inline Pair pair_of(const QGate& gate) {
    const std::size_t q0 = qubit_at(gate, 0);
    return {q0, qubit_at(gate, 1)};
}

}  // namespace translation_gates
}  // namespace Zelqor3
