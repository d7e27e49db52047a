#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "Transpiler/Pass/TranspilationPass.h"

namespace Zelqor3 {

// Stands in for the translation rule table until the translation rules land; the constructor leaves it
// empty for now.
struct TranslationRuleTable {
    std::unordered_map<int, std::vector<std::function<std::vector<QGate>(const QGate&)>>> rules_by_source;
};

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
