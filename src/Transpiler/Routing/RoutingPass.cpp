#include "Transpiler/Routing/RoutingPass.h"

#include <stdexcept>

namespace Zelqor3 {

DAGQCircuit RoutingPass::operate(const QCircuit&, const TranspilationParameter&) const {
    throw std::runtime_error(
        "RoutingPass::operate(const QCircuit& circuit, const TranspilationParameter& param): this function is "
        "deprecated");
}

void RoutingPass::run_on_dag(DAGQCircuit&, const TranspilationParameter&) const {
    throw std::runtime_error("RoutingPass::run_on_dag is not built yet");
}

}  // namespace Zelqor3
