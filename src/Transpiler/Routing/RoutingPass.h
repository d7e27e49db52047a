#pragma once

#include "Transpiler/Pass/TranspilationPass.h"

namespace Zelqor3 {

// Inserts SWAP gates so that every two-qubit gate acts on coupled nodes.
class RoutingPass : public TranspilationPass {
public:
    // When set, run_on_dag does nothing.
    bool skip_routing = false;

    using TranspilationPass::TranspilationPass;

    // Always throws: routing works on DAGs only.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
    void run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const override;
};

}  // namespace Zelqor3
