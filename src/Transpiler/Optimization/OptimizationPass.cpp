#include "Transpiler/Optimization/OptimizationPass.h"

#include <stdexcept>
#include <utility>

namespace Zelqor3 {

OptimizationPass::OptimizationPass(std::string pass_name, int pass_setting)
    : TranspilationPass(std::move(pass_name), pass_setting), pre(name == "pre") {}

DAGQCircuit OptimizationPass::operate(const QCircuit&, const TranspilationParameter&) const {
    throw std::runtime_error(
        "OptimizationPass::operate(const QCircuit& circuit, const TranspilationParameter& param) is an "
        "unimplemented function");
}

void OptimizationPass::run_on_dag(DAGQCircuit&, const TranspilationParameter& param) const {
    switch (param.optimization_level) {
        case 0:
            return;
        case 1:
        case 2:
            throw std::runtime_error("OptimizationPass::run_on_dag is not built yet");
        default:
            throw std::runtime_error("optimization_level only supports 0,1,2");
    }
}

}  // namespace Zelqor3
