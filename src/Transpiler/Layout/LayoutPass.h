#pragma once

#include "Transpiler/Pass/TranspilationPass.h"

namespace Zelqor3 {

// Places the circuit's logical qubits on the chip's nodes.
class LayoutPass : public TranspilationPass {
public:
    using TranspilationPass::TranspilationPass;

    // The circuit's DAG only; no layout is searched.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
    void run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const override;
};

}  // namespace Zelqor3
