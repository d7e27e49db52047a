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
#include "Transpiler/Pass/GateOperands.h"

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
