#include "Transpiler/Translation/BasicTranslationPass.h"

#include <stdexcept>
#include <utility>

namespace Zelqor3 {

// The rule table stays empty until the translation rules are built.
BasicTranslationPass::BasicTranslationPass(std::string pass_name, int pass_setting)
    : TranspilationPass(std::move(pass_name), pass_setting) {}

DAGQCircuit BasicTranslationPass::operate(const QCircuit&, const TranspilationParameter&) const {
    throw std::runtime_error("DAGQCircuit BasicTranslationPass::operate() has been deprecated");
}

void BasicTranslationPass::run_on_dag(DAGQCircuit&, const TranspilationParameter&) const {
    throw std::runtime_error("BasicTranslationPass::run_on_dag is not built yet");
}

}  // namespace Zelqor3
