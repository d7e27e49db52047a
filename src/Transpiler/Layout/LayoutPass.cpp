/*
 * Searches a layout for a DAG that has none, on a chip with nodes, and stores it on the DAG.
 */
#include "Transpiler/Layout/LayoutPass.h"

#include "Transpiler/Layout/LayoutSearch.h"

namespace Zelqor3 {

DAGQCircuit LayoutPass::operate(const QCircuit& circuit, const TranspilationParameter&) const {
    return DAGQCircuit(circuit);
}

void LayoutPass::run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const {
    // An existing layout is never replaced.
    if (!dag.qubit_mapping.empty()) return;
    if (param.topology.nodes.empty()) return;
    // Level 1 tries only an exact embedding on the chip's couplings, and refinement is off.
    LayoutSearch search(param.topology, 1, false);
    LayoutResult layout = search.run(dag);
    // An empty result leaves has_layout as it was.
    if (!layout.empty()) dag.has_layout = true;
    dag.qubit_mapping = std::move(layout);
}

}  // namespace Zelqor3
