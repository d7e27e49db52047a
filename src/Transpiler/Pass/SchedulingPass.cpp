/*
 * Wraps the circuit in a DAGQCircuit and leaves a given DAG unchanged; neither method reads the
 * parameters.
 */
#include "Transpiler/Pass/SchedulingPass.h"

namespace Zelqor3 {

DAGQCircuit SchedulingPass::operate(const QCircuit& circuit, const TranspilationParameter&) const {
    return DAGQCircuit(circuit);
}

void SchedulingPass::run_on_dag(DAGQCircuit&, const TranspilationParameter&) const {}

}  // namespace Zelqor3
