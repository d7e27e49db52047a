#include "Transpiler/Routing/RoutingPass.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Core/QuantumCircuit/GateType.h"
#include "Transpiler/Routing/RoutingUtils.h"
#include "Transpiler/Routing/SabreRoute.h"

namespace Zelqor3 {

namespace {

constexpr int kTrialCount = 2;

// The inputs of every SABRE run of one routing call, built once and only read by the trials.
struct RoutingInputs {
    std::vector<QGate> forward;
    std::vector<QGate> backward;
    GateQubitLists forward_qubits;
    GateQubitLists backward_qubits;
    std::vector<std::size_t> circuit_qubits;
    std::vector<std::size_t> spare_ids;
    QubitGateLists forward_lists;
    QubitGateLists backward_lists;
    std::set<std::size_t> pending_single;
    TopologyGraph topology;
};

// What the trial threads of one call share. Each trial writes only its own layout; the winner, chosen by the
// exchange on `done`, alone writes `result`, which the caller reads after joining.
struct RoutingTrials {
    RoutingTrials(const RoutingPass& routing_pass, const RoutingInputs& routing_inputs, const std::string& name)
        : pass(routing_pass), inputs(routing_inputs), heuristic(name) {}

    const RoutingPass& pass;
    const RoutingInputs& inputs;
    const std::string& heuristic;
    std::array<LayoutMap, kTrialCount> layouts;
    std::array<StopFlag, kTrialCount> stop{};
    std::atomic<std::uint8_t> done{0};
    std::optional<RoutingTrialResult> result;
    std::mutex failure_mutex;
    std::exception_ptr first_failure;
};

void routing_trial(RoutingTrials& trials, int index) {
    try {
        if (trials.pass.trial_filter && !trials.pass.trial_filter(index)) return;
        const RoutingInputs& in = trials.inputs;
        LayoutMap& layout = trials.layouts[index];
        const StopFlag& stop = trials.stop[index];
        if (trials.done.load()) return;
        sabre_route(trials.pass, in.forward, in.forward_qubits, in.circuit_qubits, in.spare_ids, in.forward_lists,
                    in.pending_single, in.topology, layout, stop, trials.heuristic, true);
        if (trials.done.load()) return;
        sabre_route(trials.pass, in.backward, in.backward_qubits, in.circuit_qubits, in.spare_ids, in.backward_lists,
                    in.pending_single, in.topology, layout, stop, trials.heuristic, true);
        if (trials.done.load()) return;
        DAGQCircuit routed =
            sabre_route(trials.pass, in.forward, in.forward_qubits, in.circuit_qubits, in.spare_ids, in.forward_lists,
                        in.pending_single, in.topology, layout, stop, trials.heuristic, false);
        if (trials.done.exchange(1) != 0) return;
        trials.result.emplace(std::move(routed), index);
        for (int other = 0; other < kTrialCount; ++other) {
            if (other != index) trials.stop[other].store(1);
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(trials.failure_mutex);
        if (!trials.first_failure) trials.first_failure = std::current_exception();
    }
}

LayoutVector layout_vector(const std::unordered_map<int, int>& mapping) {
    std::size_t size = mapping.size();
    for (const auto& entry : mapping) {
        // Widened first: a key of INT_MAX plus one would overflow an int.
        if (entry.first >= 0) size = std::max(size, static_cast<std::size_t>(entry.first) + 1);
    }
    LayoutVector layout(size, -1);
    for (const auto& [logical, node] : mapping) {
        if (logical >= 0) layout[logical] = node;
    }
    return layout;
}

}  // namespace

DAGQCircuit RoutingPass::operate(const QCircuit&, const TranspilationParameter&) const {
    throw std::runtime_error(
        "RoutingPass::operate(const QCircuit& circuit, const TranspilationParameter& param): this function is "
        "deprecated");
}

void RoutingPass::run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const {
    if (skip_routing) return;
    const std::unordered_map<int, int> mapping = dag.qubit_mapping;
    RoutingInputs in;
    in.topology = param.topology;
    in.forward = dag.get_gates();

    if (dag.has_layout && !mapping.empty()) {
        // The layout pass places qubits only on nodes, and a mapping set by hand is the caller's: the gates are
        // renamed by it as it stands, and the topology, which may be absent, is not read.
        const LayoutVector layout = layout_vector(mapping);
        std::set<std::size_t> used;
        for (const auto& gate : in.forward) {
            for (std::size_t q : gate.qubits()) {
                // A gap in the mapping (-1) or a negative number would wrap round to a qubit near 2^64.
                if (q < layout.size() && layout[q] < 0) {
                    throw std::runtime_error("RoutingPass: qubit " + std::to_string(q) + " has no node in the layout");
                }
                used.insert(q);
            }
        }
        // Two qubits on one number would give gates on one qubit twice, or merge two qubits' lines. A qubit
        // beyond the mapping keeps its own number.
        std::map<std::size_t, std::size_t> owner;
        for (std::size_t q : used) {
            const std::size_t number = q < layout.size() ? static_cast<std::size_t>(layout[q]) : q;
            const auto [it, fresh] = owner.emplace(number, q);
            if (!fresh) {
                throw std::runtime_error(
                    fmt::format("RoutingPass: qubits {} and {} are both mapped to {}", it->second, q, number));
            }
        }
        DAGQCircuit translated;
        for (const auto& gate : in.forward) translated.append_gate(remap_gate_qubits(gate, layout));
        dag = std::move(translated);
        dag.qubit_mapping = mapping;
        return;
    }

    std::set<std::size_t> qubits;
    for (const auto& gate : in.forward) {
        for (std::size_t q : gate.qubits()) qubits.insert(q);
    }
    const auto nodes = in.topology.get_nodes();
    for (int node : nodes) {
        if (node >= 0 && qubits.count(static_cast<std::size_t>(node)) == 0) {
            in.spare_ids.push_back(static_cast<std::size_t>(node));
        }
    }
    // A topology built from its edge list alone has no node_list, which would read as a range of 0.
    check_topology_filled(in.topology);
    if (in.topology.get_node_list().size() < qubits.size()) {
        throw std::runtime_error(fmt::format("Your circuit contains {} qubits that exceed the topology's range {}",
                                             qubits.size(), in.topology.node_list.size()));
    }
    in.backward.assign(in.forward.rbegin(), in.forward.rend());
    in.circuit_qubits.assign(qubits.begin(), qubits.end());

    const std::size_t n = in.forward.size();
    in.forward_qubits.resize(n);
    in.backward_qubits.resize(n);
    TwoQubitEntries forward_entries;
    TwoQubitEntries backward_entries;
    const auto prepare = [](const std::vector<QGate>& gates, std::size_t p, GateQubitLists& lists,
                            TwoQubitEntries& entries) -> bool {
        const QGate& gate = gates[p];
        if (gate.gate_type() == BARRIER) return false;
        if (gate.qubits_num() == 2) {
            lists[p] = gate.qubits();
            entries.push_back({lists[p][0], lists[p][1], p});
            return false;
        }
        if (gate.qubits_num() == 1) {
            lists[p] = {gate.m_target_qubits.empty() ? gate.qubits()[0] : gate.m_target_qubits[0]};
            return true;
        }
        throw std::runtime_error("You must send single/double quantum gates into this pass");
    };
    for (std::size_t p = 0; p < n; ++p) {
        if (prepare(in.forward, p, in.forward_qubits, forward_entries)) in.pending_single.insert(p);
        prepare(in.backward, p, in.backward_qubits, backward_entries);
    }
    in.forward_lists = build_qubit_gate_lists(forward_entries);
    in.backward_lists = build_qubit_gate_lists(backward_entries);

    // A fault of the topology is reported here, once, rather than by both trial threads.
    check_routing_topology(in.topology);

    if (!mapping.empty()) {
        LayoutMap layout = mapping;
        const StopFlag never{0};
        DAGQCircuit routed =
            sabre_route(*this, in.forward, in.forward_qubits, in.circuit_qubits, in.spare_ids, in.forward_lists,
                        in.pending_single, in.topology, layout, never, param.routing_heuristic, false);
        dag = std::move(routed);
        dag.qubit_mapping = layout;
        return;
    }

    RoutingTrials trials{*this, in, param.routing_heuristic};
    const auto& node_list = in.topology.node_list;
    const std::size_t count = in.circuit_qubits.size();
    for (std::size_t k = 0; k < count; ++k) {
        trials.layouts[0][static_cast<int>(in.circuit_qubits[k])] = static_cast<int>(node_list[k]);
        trials.layouts[1][static_cast<int>(in.circuit_qubits[count - 1 - k])] = static_cast<int>(node_list[k]);
    }

    std::vector<std::thread> threads;
    try {
        for (int index = 0; index < kTrialCount; ++index) threads.emplace_back(routing_trial, std::ref(trials), index);
    } catch (...) {
        // A thread that could not start: stop the ones that did before the shared state goes away.
        trials.done.store(1);
        for (auto& flag : trials.stop) flag.store(1);
        for (auto& thread : threads) thread.join();
        throw;
    }
    for (auto& thread : threads) thread.join();

    if (!trials.result) {
        if (trials.first_failure) std::rethrow_exception(trials.first_failure);
        throw std::runtime_error("RoutingPass: no routing trial finished");
    }
    dag = std::move(trials.result->first);
    dag.qubit_mapping = trials.layouts[trials.result->second];
}

}  // namespace Zelqor3
