#pragma once

// Small builders the transpiler's tests share: circuits and DAGs from gate lists, pass parameters on a
// topology, and a readable form of a gate list for failing expectations.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/DAG/DAGQCircuit.h"
#include "Transpiler/Pass/TopologyGraph.h"
#include "Transpiler/Pass/TranspilationParameter.h"

namespace transpiler_test {

// A gate without angles.
inline Zelqor3::QGate gate_of(int type, std::vector<std::size_t> targets, std::vector<std::size_t> controls = {}) {
    return Zelqor3::QGate(type, std::move(targets), std::move(controls), std::vector<double>{});
}

inline Zelqor3::QCircuit circuit_of(const std::vector<Zelqor3::QGate>& gates) {
    Zelqor3::QCircuit circuit;
    for (const auto& gate : gates) circuit.append_gate(gate);
    return circuit;
}

// The gates in order, markers kept, edges not yet built.
inline Zelqor3::DAGQCircuit dag_of(const std::vector<Zelqor3::QGate>& gates) {
    Zelqor3::DAGQCircuit dag;
    dag.append_gates(gates, false);
    return dag;
}

// As dag_of, with the edges built.
inline Zelqor3::DAGQCircuit built(const std::vector<Zelqor3::QGate>& gates) {
    Zelqor3::DAGQCircuit dag = dag_of(gates);
    dag.build();
    return dag;
}

inline Zelqor3::TranspilationParameter parameter(Zelqor3::TopologyGraph topology, std::string heuristic = "lookahead") {
    Zelqor3::TranspilationParameter param;
    param.topology = std::move(topology);
    param.routing_heuristic = std::move(heuristic);
    return param;
}

// "SWAP(0,1)", "CNOT(1,2)", ...: the gate list in a form a failing expectation prints readably.
inline std::vector<std::string> describe(const std::vector<Zelqor3::QGate>& gates) {
    std::vector<std::string> texts;
    for (const auto& gate : gates) {
        std::string text = gate.m_name + "(";
        const auto qubits = gate.qubits();
        for (std::size_t i = 0; i < qubits.size(); ++i) text += (i ? "," : "") + std::to_string(qubits[i]);
        texts.push_back(text + ")");
    }
    return texts;
}

}  // namespace transpiler_test
