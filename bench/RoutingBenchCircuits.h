/*
 * Builds seeded gate lists for the routing benchmarks, counts the SWAPs and the depth of routed
 * output, and prepares the per-gate qubit lists that a SABRE run takes. The same seed and sizes
 * give the same gates, so results can be compared across runs. sabre_inputs sends two-qubit gates
 * into entries for build_qubit_gate_lists and every other gate straight into pending.
 */
#pragma once

// Circuits and measures shared by the routing and layout benchmarks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/DAG/DAGQCircuit.h"
#include "Transpiler/Routing/RoutingUtils.h"

namespace routing_bench {

using Zelqor3::QGate;

// About 30% one-qubit gates (RZ, H, X1 in turn) and 70% CNOTs on random distinct qubits, until `cnots` CNOTs.
inline std::vector<QGate> random_cnot_circuit(std::uint32_t seed, std::size_t qubits, std::size_t cnots) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<std::size_t> qubit(0, qubits - 1);
    std::vector<QGate> gates;
    // The reserve scales by 10/7 because CNOTs are about 7 in 10 gates; for example, 1000 CNOTs
    // reserve 1429 slots.
    gates.reserve(cnots * 10 / 7 + 1);
    std::size_t made = 0;
    while (made < cnots) {
        const std::size_t a = qubit(generator);
        // There is a 3-in-10 chance of a one-qubit gate, which does not count toward cnots; the
        // loop ends only once cnots CNOTs have been made.
        if (generator() % 10 < 3) {
            switch (generator() % 3) {
                case 0:
                    gates.push_back(Zelqor3::make_gate_rz(a, 0.25));
                    break;
                case 1:
                    gates.push_back(Zelqor3::make_gate_h(a));
                    break;
                default:
                    gates.push_back(Zelqor3::make_gate_x1(a));
                    break;
            }
            continue;
        }
        // Redraws until b differs from a, so this needs qubits of at least 2 or it never ends.
        std::size_t b = qubit(generator);
        while (b == a) b = qubit(generator);
        gates.push_back(Zelqor3::make_gate_cnot(a, b));
        ++made;
    }
    return gates;
}

// A quantum-volume-style circuit: per layer a random pairing of the qubits, each pair a random two-qubit block
// written as three CNOTs between one-qubit U3 gates.
inline std::vector<QGate> quantum_volume(std::uint32_t seed, std::size_t qubits, std::size_t depth) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    std::vector<std::size_t> order(qubits);
    for (std::size_t q = 0; q < qubits; ++q) order[q] = q;
    std::vector<QGate> gates;
    const auto u3 = [&](std::size_t q) {
        gates.push_back(Zelqor3::make_gate_u3(q, angle(generator), angle(generator), angle(generator)));
    };
    for (std::size_t layer = 0; layer < depth; ++layer) {
        std::shuffle(order.begin(), order.end(), generator);
        // With an odd qubit count, the last qubit of the shuffled order gets no block in that
        // layer.
        for (std::size_t k = 0; k + 1 < qubits; k += 2) {
            const std::size_t a = order[k];
            const std::size_t b = order[k + 1];
            for (int step = 0; step < 3; ++step) {
                u3(a);
                u3(b);
                // The middle CNOT points the other way, and each pair gets 8 U3 gates and 3 CNOTs
                // per layer.
                gates.push_back(step == 1 ? Zelqor3::make_gate_cnot(b, a) : Zelqor3::make_gate_cnot(a, b));
            }
            u3(a);
            u3(b);
        }
    }
    return gates;
}

inline std::size_t swap_count(const std::vector<QGate>& gates) {
    return static_cast<std::size_t>(
        std::count_if(gates.begin(), gates.end(), [](const QGate& g) { return g.gate_type() == Zelqor3::SWAP; }));
}

// Layers of the circuit when every gate waits for the last gate on each of its qubits.
inline std::size_t depth_of(const std::vector<QGate>& gates) {
    // level[q] is the layer after the last gate on q and grows on demand; a gate starts at the
    // maximum over its qubits. For example, CNOT(0,1) then H(1) gives levels 1 then 2, so the
    // depth is 2.
    std::vector<std::size_t> level;
    std::size_t depth = 0;
    for (const auto& gate : gates) {
        std::size_t start = 0;
        const auto qubits = gate.qubits();
        for (std::size_t q : qubits) {
            if (q >= level.size()) level.resize(q + 1, 0);
            start = std::max(start, level[q]);
        }
        for (std::size_t q : qubits) level[q] = start + 1;
        depth = std::max(depth, start + 1);
    }
    return depth;
}

inline Zelqor3::DAGQCircuit dag_of(const std::vector<QGate>& gates) {
    Zelqor3::DAGQCircuit dag;
    dag.append_gates(gates, false);
    return dag;
}

// The inputs of one forward SABRE run, as the routing pass prepares them.
struct SabreInputs {
    Zelqor3::GateQubitLists gate_qubits;
    // Kept in ascending order, since it is filled from a std::set.
    std::vector<std::size_t> circuit_qubits;
    // Topology nodes the circuit never touches, in ascending order.
    std::vector<std::size_t> spare_ids;
    Zelqor3::QubitGateLists lists;
    // Positions of gates that do not have exactly two qubits; they take no part in the two-qubit
    // lists.
    std::set<std::size_t> pending;
};

inline SabreInputs sabre_inputs(const std::vector<QGate>& gates, const std::set<int>& nodes) {
    SabreInputs in;
    Zelqor3::TwoQubitEntries entries;
    std::set<std::size_t> qubits;
    for (std::size_t p = 0; p < gates.size(); ++p) {
        const auto q = gates[p].qubits();
        qubits.insert(q.begin(), q.end());
        in.gate_qubits.push_back(q);
        if (q.size() == 2) {
            // Each entry keeps both qubits and the gate's position p, so the lists built from it
            // refer back to gate_qubits by index.
            entries.push_back({q[0], q[1], p});
        } else {
            in.pending.insert(p);
        }
    }
    in.circuit_qubits.assign(qubits.begin(), qubits.end());
    for (int node : nodes) {
        // Nodes are int in the topology set but size_t here; any node that is not among the
        // circuit's qubits becomes a spare.
        if (qubits.count(static_cast<std::size_t>(node)) == 0) in.spare_ids.push_back(static_cast<std::size_t>(node));
    }
    in.lists = Zelqor3::build_qubit_gate_lists(entries);
    return in;
}

}  // namespace routing_bench
