/*
 * Checks a gate's target, qubit and angle counts against what its type needs, and builds the type
 * names used in the passes' messages. Internal controlled codes are found in controlled_forms, so
 * each counts as two qubits and takes the angles of its one-qubit base type. check_gate_operands
 * combines these counts and throws at the first mismatch.
 */
#include "Transpiler/Pass/GateOperands.h"

#include <stdexcept>

#include <fmt/format.h>

#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"

namespace Zelqor3 {

// Linear scan of the table. The result 0 means "not an internal code", and the callers below
// branch on it.
int controlled_base_type(int code) {
    for (const ControlledForm& form : controlled_forms) {
        if (form.code == code) return form.base;
    }
    return 0;
}

std::string gate_type_label(int type) {
    const auto named = gate_type_to_name.find(type);
    if (named != gate_type_to_name.end()) return named->second;
    const int base = controlled_base_type(type);
    if (base != 0) return "internal type " + std::to_string(type) + " (controlled " + gate_type_name(base) + ")";
    return "code " + std::to_string(type) + " (no name)";
}

std::size_t type_qubit_count(int type) {
    // Code 14 is left out of the one-qubit range; every other code from P0 to U4 counts as one
    // qubit.
    if (type >= P0 && type <= U4 && type != 14) return 1;
    if ((type >= P00 && type <= SWAP) || controlled_base_type(type) != 0) return 2;
    // TOFFOLI takes three. Any other code fixes no count and gets 0, which check_gate_operands
    // lets pass.
    return type == TOFFOLI ? 3 : 0;
}

std::size_t type_angle_count(int type) {
    const int base = controlled_base_type(type);
    // An internal code takes the angles of its base, so code 48 takes as many angles as RX.
    return gate_angle_count(base != 0 ? base : type);
}

void check_gate_operands(const QGate& gate, const char* pass, std::optional<std::size_t> position, TypeQubits where) {
    const int type = gate.m_gate_type;
    // The label prefers the table name plus " gate", as in "the X gate at position 1 has 0 target
    // qubits; it takes 1". With has == 1 the noun stays singular.
    const auto refuse = [&](std::size_t has, const char* what, std::size_t takes) {
        const auto named = gate_type_to_name.find(type);
        const std::string label =
            named != gate_type_to_name.end() ? named->second + " gate" : "gate of " + gate_type_label(type);
        throw std::runtime_error(fmt::format("{}: the {}{} has {} {}{}; it takes {}", pass, label,
                                             position ? fmt::format(" at position {}", *position) : "", has, what,
                                             has == 1 ? "" : "s", takes));
    };
    const std::size_t qubits = type_qubit_count(type);
    const std::size_t targets = gate.m_target_qubits.size();
    if (qubits == 1) {
        // A one-qubit type acts on its one target; a control makes it a larger gate, not a second target.
        if (targets != 1) refuse(targets, "target qubit", 1);
    } else if (qubits > 1) {
        const std::size_t has = gate.qubits_num();
        // Too few qubits always fails. More pass only when controls are present, so a SWAP on
        // three targets with no control is refused.
        if (has < qubits || (has > qubits && gate.m_control_qubits.empty())) refuse(has, "qubit", qubits);
        // An internal code counts its control among its qubits wherever it is read.
        if (where == TypeQubits::in_targets && controlled_base_type(type) == 0 && targets != qubits) {
            refuse(targets, "target qubit", qubits);
        }
    }
    const std::size_t angles = type_angle_count(type);
    // Only too few angles fail; extra parameters are accepted.
    if (gate.m_parameters.size() < angles) refuse(gate.m_parameters.size(), "angle", angles);
}

}  // namespace Zelqor3
