#pragma once

#include "Transpiler/Pass/TranspilationPass.h"

namespace Zelqor3 {

// Builds the DAG of a circuit; its DAG slot leaves the DAG as it is.
class SchedulingPass : public TranspilationPass {
public:
    using TranspilationPass::TranspilationPass;

    // The circuit's gates without BARRIER and the other marks, no edges yet.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
    void run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const override;
};

}  // namespace Zelqor3
