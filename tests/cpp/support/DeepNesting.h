#pragma once

// Programs and circuits nested thousands of levels deep, for the tests and benchmarks of the walks over
// them.

#include <cstddef>
#include <utility>
#include <variant>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"

namespace deep_nesting {

// One plain program node holding `inner`. A copy of an empty program reserves no room (a new program
// reserves room for 2000 nodes, which thousands of levels cannot afford) and draws no name.
inline Zelqor3::QProg nested(Zelqor3::QProg inner) {
    static const Zelqor3::QProg blank;
    Zelqor3::QProg outer(blank);
    outer.m_nodes.emplace_back(std::in_place_index<4>, std::move(inner));
    return outer;
}

// H q[0] inside `depth` plain programs.
inline Zelqor3::QProg deep_plain(std::size_t depth) {
    Zelqor3::QProg prog;
    prog.append_node(Zelqor3::make_gate_h(0));
    for (std::size_t i = 0; i < depth; ++i) prog = nested(std::move(prog));
    return prog;
}

// RX(0.5) q[0] inside `depth` circuits, each level taking the dagger of what it holds.
inline Zelqor3::QCircuit deep_circuit(std::size_t depth) {
    Zelqor3::QCircuit circuit;
    circuit.append_gate(Zelqor3::make_gate_rx(0, 0.5));
    for (std::size_t i = 0; i < depth; ++i) {
        Zelqor3::QCircuit outer;
        outer.append_circuit(std::move(circuit));
        outer.toggle_dagger();
        circuit = std::move(outer);
    }
    return circuit;
}

}  // namespace deep_nesting
