/*
 * Prepares one SABRE run from a gate list and the coupling-graph nodes. It yields per-gate qubit
 * lists, the sorted circuit qubits, the nodes no gate uses, qubit-to-gate lists built from the
 * two-qubit gates, and the positions of the other non-barrier gates.
 */
#pragma once

// The inputs of one SABRE run prepared from a gate list, as the routing pass prepares them.

#include <cstddef>
#include <set>
#include <vector>

#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/Routing/RoutingUtils.h"

namespace routing_checks {

struct SabreInputs {
    std::vector<Zelqor3::QGate> gates;
    Zelqor3::GateQubitLists gate_qubits;
    std::vector<std::size_t> circuit_qubits;
    std::vector<std::size_t> spare_ids;
    Zelqor3::QubitGateLists lists;
    std::set<std::size_t> pending;
};

inline SabreInputs sabre_inputs(const std::vector<Zelqor3::QGate>& gates, const std::set<int>& nodes) {
    SabreInputs in;
    in.gates = gates;
    Zelqor3::TwoQubitEntries entries;
    std::set<std::size_t> qubits;
    for (std::size_t p = 0; p < gates.size(); ++p) {
        const auto& gate = gates[p];
        in.gate_qubits.emplace_back();
        // A barrier keeps an empty qubit list and adds no qubits, no entry and no pending
        // position.
        if (gate.gate_type() == Zelqor3::BARRIER) continue;
        const auto q = gate.qubits();
        qubits.insert(q.begin(), q.end());
        if (q.size() == 2) {
            in.gate_qubits.back() = q;
            entries.push_back({q[0], q[1], p});
        } else {
            // Such a gate records only its targets, but all of its qubits, controls included, were
            // already counted above.
            in.gate_qubits.back() = gate.target_qubits();
            in.pending.insert(p);
        }
    }
    in.circuit_qubits.assign(qubits.begin(), qubits.end());
    for (int node : nodes) {
        // Nodes that no non-barrier gate touches become spare; for example, nodes 0 to 4 with
        // gates on 0, 1 and 3 leave 2 and 4.
        if (qubits.count(static_cast<std::size_t>(node)) == 0) in.spare_ids.push_back(static_cast<std::size_t>(node));
    }
    in.lists = Zelqor3::build_qubit_gate_lists(entries);
    return in;
}

}  // namespace routing_checks
