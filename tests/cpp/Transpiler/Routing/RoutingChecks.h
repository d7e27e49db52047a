#pragma once

// Checks of a routed circuit that share no code with the router: coupling of every two-qubit gate, the final
// layout as a bijection onto the nodes, and the routed gates, read back through the SWAPs onto logical
// qubits, in the same order on every qubit as the input (so both circuits multiply out to the same unitary).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/Pass/TopologyGraph.h"

namespace routing_checks {

using Zelqor3::QGate;
using Zelqor3::TopologyGraph;
using Layout = std::unordered_map<int, int>;

inline bool coupled(const TopologyGraph& topology, std::size_t a, std::size_t b) {
    if (a >= topology.adjacency.size()) return false;
    const auto& list = topology.adjacency[a];
    return std::find(list.begin(), list.end(), static_cast<int>(b)) != list.end();
}

// The layout the router starts from: the given one, every free node given the next unused id that is no
// circuit qubit, free nodes and ids ascending.
inline Layout completed_layout(Layout layout, const std::set<std::size_t>& circuit_qubits,
                               const TopologyGraph& topology) {
    std::set<int> used;
    for (const auto& entry : layout) used.insert(entry.second);
    int id = 0;
    for (int node : topology.nodes) {
        if (used.count(node) != 0) continue;
        while (id <= *topology.nodes.rbegin() &&
               (layout.count(id) != 0 || circuit_qubits.count(static_cast<std::size_t>(id)) != 0 ||
                topology.nodes.count(id) == 0)) {
            ++id;
        }
        if (id > *topology.nodes.rbegin()) break;
        layout[id] = node;
        ++id;
    }
    return layout;
}

inline std::set<std::size_t> qubits_of(const std::vector<QGate>& gates) {
    std::set<std::size_t> qubits;
    for (const auto& gate : gates) {
        if (gate.gate_type() == Zelqor3::BARRIER) continue;
        for (std::size_t q : gate.qubits()) qubits.insert(q);
    }
    return qubits;
}

// What identifies a gate apart from its qubits.
using Signature = std::tuple<int, bool, std::vector<double>, std::vector<std::size_t>, std::vector<std::size_t>>;

inline bool is_bijection_onto_nodes(const Layout& layout, const TopologyGraph& topology) {
    std::set<int> values;
    for (const auto& entry : layout) {
        if (entry.first < 0 || !values.insert(entry.second).second) return false;
    }
    return values == topology.nodes;
}

// The placement the routed gates start from: the final layout with the output's SWAPs undone, newest first.
inline Layout initial_from_final(const std::vector<QGate>& output, const Layout& final_layout) {
    std::map<std::size_t, int> logical_on;
    for (const auto& [logical, node] : final_layout) logical_on[static_cast<std::size_t>(node)] = logical;
    for (auto gate = output.rbegin(); gate != output.rend(); ++gate) {
        if (gate->gate_type() != Zelqor3::SWAP) continue;
        const auto q = gate->target_qubits();
        std::swap(logical_on[q[0]], logical_on[q[1]]);
    }
    Layout initial;
    for (const auto& [node, logical] : logical_on) initial[logical] = static_cast<int>(node);
    return initial;
}

// `input` on logical qubits (no SWAP gates, so every SWAP of the output is the router's), `output` on nodes.
inline void expect_routed(const std::vector<QGate>& input, const std::vector<QGate>& output,
                          const TopologyGraph& topology, const Layout& initial, const Layout& final_layout) {
    for (std::size_t i = 0; i < output.size(); ++i) {
        const auto qubits = output[i].qubits();
        ASSERT_LE(qubits.size(), 2u) << "output gate " << i;
        if (qubits.size() == 2) {
            ASSERT_TRUE(coupled(topology, qubits[0], qubits[1]))
                << "output gate " << i << " on uncoupled nodes " << qubits[0] << ", " << qubits[1];
        }
    }
    ASSERT_TRUE(is_bijection_onto_nodes(final_layout, topology));

    std::map<std::size_t, std::vector<Signature>> expected;
    for (const auto& gate : input) {
        if (gate.gate_type() == Zelqor3::BARRIER) continue;
        const Signature signature{gate.gate_type(), gate.is_dagger(), gate.parameters(), gate.target_qubits(),
                                  gate.control_qubits()};
        for (std::size_t q : gate.qubits()) expected[q].push_back(signature);
    }

    const Layout start = completed_layout(initial, qubits_of(input), topology);
    ASSERT_TRUE(is_bijection_onto_nodes(start, topology));
    std::map<std::size_t, int> logical_on;  // node -> logical
    for (const auto& [logical, node] : start) logical_on[static_cast<std::size_t>(node)] = logical;
    std::map<std::size_t, std::vector<Signature>> seen;
    const auto back = [&](std::vector<std::size_t> qubits) {
        for (auto& q : qubits) q = static_cast<std::size_t>(logical_on.at(q));
        return qubits;
    };
    for (const auto& gate : output) {
        if (gate.gate_type() == Zelqor3::SWAP) {
            const auto q = gate.target_qubits();
            std::swap(logical_on.at(q[0]), logical_on.at(q[1]));
            continue;
        }
        const Signature signature{gate.gate_type(), gate.is_dagger(), gate.parameters(), back(gate.target_qubits()),
                                  back(gate.control_qubits())};
        for (std::size_t q : back(gate.qubits())) seen[q].push_back(signature);
    }
    EXPECT_TRUE(seen == expected) << "the routed gates differ from the input on some qubit";
    for (const auto& [logical, node] : final_layout) {
        ASSERT_EQ(logical_on.at(static_cast<std::size_t>(node)), logical) << "final layout of logical " << logical;
    }
}

}  // namespace routing_checks
