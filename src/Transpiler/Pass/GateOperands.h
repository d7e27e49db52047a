#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Zelqor3 {

// The one-qubit types that translation lowers, with one control, to an internal code of their own (codes without
// a name in the name table); 47 would belong to the absent type 14.
struct ControlledForm {
    int base;
    int code;
};
inline constexpr ControlledForm controlled_forms[] = {
    {Y, 40},  {X1, 41}, {Y1, 42}, {Z1, 43},   {H, 44},  {T, 45},  {S, 46},
    {RX, 48}, {RY, 49}, {RZ, 50}, {RPHI, 51}, {U1, 52}, {U2, 53}, {U3, 54},
};

// The one-qubit type an internal code stands for with a control, 0 for any other code.
int controlled_base_type(int code);

// A gate type as the passes' messages name it: its name, the internal code with its meaning, or the bare code of
// a type without a name.
std::string gate_type_label(int type);

// The qubits, controls and targets together, that a gate of this type acts on (an internal code: its control and
// its target); 0 where the type fixes none (ORACLE, marks, codes without a name).
std::size_t type_qubit_count(int type);

// The angles a gate of this type takes: those of its matrix, an internal code's those of its one-qubit type.
std::size_t type_angle_count(int type);

// Where a pass finds the qubits of a type that acts on two or more.
enum class TypeQubits {
    // Anywhere in the gate's qubit list, controls first: a CNOT with one control and one target acts on the
    // pair (translation, which lowers one-control gates to two-qubit types).
    in_qubit_list,
    // In the targets alone, the controls coming on top (the init pass).
    in_targets,
};

// Refuses a gate whose qubits or angles do not fit its type, before a pass reads them: a one-qubit type needs one
// target, a type on more qubits that many (more only with controls), and every type the angles its matrix reads.
// Throws std::runtime_error "<pass>: the X gate at position 1 has 0 target qubits; it takes 1"; without a
// position the place is left out. Types that fix no count pass.
void check_gate_operands(const QGate& gate, const char* pass, std::optional<std::size_t> position, TypeQubits where);

}  // namespace Zelqor3
