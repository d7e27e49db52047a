#pragma once

#include <string>

#include "Transpiler/Pass/TranspilationPass.h"

namespace Zelqor3 {

// Shortens a circuit: level 1 cancels CNOT pairs and merges runs of one-qubit gates; level 2 resynthesises
// two-qubit blocks until nothing changes. The "pre" object (pre true) runs level 2 on the edges it is given;
// the others first skip a DAG that has a layout flag but no mapping, then rebuild the edges.
class OptimizationPass : public TranspilationPass {
public:
    bool pre;

    // pre is true exactly for the name "pre".
    OptimizationPass(std::string pass_name, int pass_setting);

    // Always throws: optimisation works on DAGs only.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
    // Reads param.optimization_level (0, 1 or 2; any other value throws
    // std::runtime_error("optimization_level only supports 0,1,2") before anything changes).
    void run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const override;
};

}  // namespace Zelqor3
