#include "Transpiler/Layout/LayoutPass.h"

#include <stdexcept>

namespace Zelqor3 {

DAGQCircuit LayoutPass::operate(const QCircuit& circuit, const TranspilationParameter&) const {
    return DAGQCircuit(circuit);
}

void LayoutPass::run_on_dag(DAGQCircuit&, const TranspilationParameter&) const {
    throw std::runtime_error("LayoutPass::run_on_dag is not built yet");
}

}  // namespace Zelqor3
