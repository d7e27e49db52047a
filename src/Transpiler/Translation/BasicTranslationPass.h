#pragma once

#include "Transpiler/Pass/TranspilationPass.h"
#include "Transpiler/Translation/TranslationRules.h"

namespace Zelqor3 {

// Rewrites every gate into the caller's basic-gate set.
class BasicTranslationPass : public TranspilationPass {
public:
    TranslationRuleTable rule_table;

    BasicTranslationPass(std::string pass_name, int pass_setting);

    // Always throws: translation works on DAGs only.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
    void run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const override;
};

}  // namespace Zelqor3
