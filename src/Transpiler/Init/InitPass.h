#pragma once

#include "Transpiler/Pass/TranspilationPass.h"

namespace Zelqor3 {

// Breaks gates on three or more qubits into one- and two-qubit gates.
class InitPass : public TranspilationPass {
public:
    using TranspilationPass::TranspilationPass;

    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
    void run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const override;
};

}  // namespace Zelqor3
