#include "Transpiler/Init/InitPass.h"

#include <stdexcept>

namespace Zelqor3 {

DAGQCircuit InitPass::operate(const QCircuit&, const TranspilationParameter&) const {
    throw std::runtime_error("InitPass::operate is not built yet");
}

void InitPass::run_on_dag(DAGQCircuit&, const TranspilationParameter&) const {
    throw std::runtime_error("InitPass::run_on_dag is not built yet");
}

}  // namespace Zelqor3
