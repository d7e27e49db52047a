#pragma once

#include <functional>
#include <utility>

#include "Transpiler/Pass/TranspilationPass.h"

namespace Zelqor3 {

// The routed DAG and the index of the trial that produced it.
using RoutingTrialResult = std::pair<DAGQCircuit, int>;

// Inserts SWAP gates so that every two-qubit gate acts on coupled nodes.
//
// A DAG with a layout (has_layout and a mapping) only has its gates renamed by the mapping as it stands; the
// topology is not read; a qubit beyond the mapping keeps its number. A gate qubit in a gap of the mapping, or
// mapped to a negative number, throws std::runtime_error naming the qubit, and two gate qubits that would end on
// one number throw naming both. A mapping without the flag is routed from that mapping by one SABRE run.
// Without a mapping, two trials run on two threads from two initial layouts, each improving its layout by a
// forward and a backward run before the run that emits; the first to finish wins and stops the other. The DAG
// then holds the routed gates (no edges) and its qubit_mapping the final layout.
class RoutingPass : public TranspilationPass {
public:
    // When set, run_on_dag does nothing.
    bool skip_routing = false;

    // Test seam: called on each trial's thread before it starts, with its index; false skips the trial, an
    // exception makes it fail. Empty: every trial runs.
    std::function<bool(int)> trial_filter;

    using TranspilationPass::TranspilationPass;

    // Always throws: routing works on DAGs only.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
    // Throws std::runtime_error for more circuit qubits than the topology's node_list holds, for a gate on
    // more than two qubits other than BARRIER, for a topology routing cannot rely on and for a two-qubit gate
    // that no path can join; an exception inside a trial reaches the caller when no trial succeeds.
    void run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const override;
};

}  // namespace Zelqor3
