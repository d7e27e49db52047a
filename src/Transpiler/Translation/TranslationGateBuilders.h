#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Zelqor3 {
namespace translation_gates {

// The translations and decompositions build millions of small gates, so these builders give each gate exactly one
// target list and one angle list; the result is the gate the public factories would make.
inline QGate build_gate(int type, std::vector<std::size_t> targets, std::initializer_list<double> angles = {}) {
    static const std::vector<double> none;
    QGate gate(type, std::move(targets), none);
    gate.m_parameters.assign(angles);
    return gate;
}

inline QGate build_one(int type, std::size_t q) { return build_gate(type, std::vector<std::size_t>{q}); }
inline QGate build_one(int type, std::size_t q, std::initializer_list<double> angles) {
    return build_gate(type, std::vector<std::size_t>{q}, angles);
}

inline QGate build_x1(std::size_t q) { return build_one(X1, q); }
inline QGate build_h(std::size_t q) { return build_one(H, q); }
inline QGate build_s(std::size_t q) { return build_one(S, q); }
inline QGate build_t(std::size_t q) { return build_one(T, q); }
inline QGate build_p(std::size_t q, double theta) { return build_one(P, q, {theta}); }
inline QGate build_rx(std::size_t q, double theta) { return build_one(RX, q, {theta}); }
inline QGate build_ry(std::size_t q, double theta) { return build_one(RY, q, {theta}); }
inline QGate build_rz(std::size_t q, double theta) { return build_one(RZ, q, {theta}); }
inline QGate build_u1(std::size_t q, double theta) { return build_one(U1, q, {theta}); }
inline QGate build_rphi(std::size_t q, double theta, double phi) { return build_one(RPHI, q, {theta, phi}); }
inline QGate build_u3(std::size_t q, double theta, double phi, double lambda) {
    return build_one(U3, q, {theta, phi, lambda});
}
inline QGate build_cnot(std::size_t control, std::size_t target) {
    return build_gate(CNOT, std::vector<std::size_t>{control, target});
}
inline QGate build_cz(std::size_t first, std::size_t second) {
    return build_gate(CZ, std::vector<std::size_t>{first, second});
}

// A list of the given gates, moved in (a braced list would copy every one of them).
template <typename... Gates>
std::vector<QGate> gate_list(Gates&&... gates) {
    std::vector<QGate> out;
    out.reserve(sizeof...(Gates));
    (out.push_back(std::forward<Gates>(gates)), ...);
    return out;
}

// The internal one-control codes of the one-qubit types; 47 would belong to the absent type 14.
struct ControlledForm {
    int base;
    int code;
};
inline constexpr ControlledForm controlled_forms[] = {
    {Y, 40},  {X1, 41}, {Y1, 42}, {Z1, 43},   {H, 44},  {T, 45},  {S, 46},
    {RX, 48}, {RY, 49}, {RZ, 50}, {RPHI, 51}, {U1, 52}, {U2, 53}, {U3, 54},
};

// The one-qubit type an internal code stands for with a control, 0 for any other code.
inline int controlled_base_type(int code) {
    for (const ControlledForm& form : controlled_forms) {
        if (form.code == code) return form.base;
    }
    return 0;
}

// A gate type as translation's messages name it: its name, the internal code with its meaning, or the bare
// code of a type without a name.
inline std::string translated_type_name(int type) {
    const auto named = gate_type_to_name.find(type);
    if (named != gate_type_to_name.end()) return named->second;
    const int base = controlled_base_type(type);
    if (base != 0) return "internal type " + std::to_string(type) + " (controlled " + gate_type_name(base) + ")";
    return "code " + std::to_string(type) + " (no name)";
}

// The qubits, controls and targets together, that translation reads from a gate of this type (an internal
// code: its control and its target); 0 where the type fixes none (ORACLE, marks, codes without a name).
inline std::size_t translated_qubit_count(int type) {
    if (type >= P0 && type <= U4 && type != 14) return 1;
    if ((type >= P00 && type <= SWAP) || controlled_base_type(type) != 0) return 2;
    return type == TOFFOLI ? 3 : 0;
}

// The angles that translation reads from a gate of this type: those of its matrix, an internal code's those of
// its one-qubit type.
inline std::size_t translated_angle_count(int type) {
    const int base = controlled_base_type(type);
    return gate_angle_count(base != 0 ? base : type);
}

[[noreturn]] inline void throw_missing_operand(const QGate& gate, const char* operand, std::size_t has,
                                               std::size_t takes) {
    throw std::out_of_range("translating " + translated_type_name(gate.m_gate_type) + ": the gate has " +
                            std::to_string(has) + " " + operand + (has == 1 ? "" : "s") + "; it takes " +
                            std::to_string(takes));
}

// The gate's qubit at `index` of its controls-then-targets order, without building that list.
inline std::size_t qubit_at(const QGate& gate, std::size_t index) {
    const std::size_t controls = gate.m_control_qubits.size();
    if (index < controls) return gate.m_control_qubits[index];
    if (index - controls >= gate.m_target_qubits.size()) {
        throw_missing_operand(gate, "qubit", gate.qubits_num(),
                              std::max(index + 1, translated_qubit_count(gate.m_gate_type)));
    }
    return gate.m_target_qubits[index - controls];
}

// The gate's angle at `index`.
inline double angle_at(const QGate& gate, std::size_t index) {
    if (index >= gate.m_parameters.size()) {
        throw_missing_operand(gate, "angle", gate.m_parameters.size(),
                              std::max(index + 1, translated_angle_count(gate.m_gate_type)));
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
