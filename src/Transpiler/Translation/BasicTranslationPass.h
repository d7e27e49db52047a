#pragma once

#include <cstddef>
#include <vector>

#include "Transpiler/Pass/TranspilationPass.h"
#include "Transpiler/Translation/TranslationRules.h"

namespace Zelqor3 {

// Rewrites every gate of a DAG into the caller's basic-gate set through the translation rules.
// One-control single-qubit gates are first lowered to two-qubit types; each gate type is planned once
// per run; circuits above serial_gate_limit gates are translated in chunk_count chunks on their own
// threads. A run either completes or leaves the DAG exactly as it was.
class BasicTranslationPass : public TranspilationPass {
public:
    static constexpr std::size_t serial_gate_limit = 2000;
    static constexpr std::size_t chunk_count = 10;

    TranslationRuleTable rule_table;

    BasicTranslationPass(std::string pass_name, int pass_setting);

    // Always throws: translation works on DAGs only.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
    // An empty basic-gate list leaves the DAG untouched. Otherwise the DAG ends up holding the translated
    // gates in order, with ids 0, 1, 2, ... and no edges (build() before following edges). A gate whose
    // qubits or angles do not fit its type (a one-qubit type with other than one target, a two-qubit type
    // on fewer qubits, too few angles) throws std::runtime_error naming it and its position, before
    // anything else happens.
    void run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const override;

    // A single-qubit gate with one control takes a two-qubit type: X, Z, P and U4 become CNOT, CZ, CP and
    // CU; the other one-qubit types keep their fields under an internal code (40 to 54). A controlled gate
    // on more than two qubits, or one that does not fit its type as above, throws std::runtime_error.
    static void lower_controlled_gate(QGate& gate);
    // The translation of every gate, in order, as consecutive lists (one per chunk).
    static std::vector<std::vector<QGate>> translate_all(const TranslationPlans& plans,
                                                         const std::vector<QGate>& gates);
};

// Translates `gates` through their plans, appending to `out`; a daggered gate's translation is appended
// as its adjoint (order reversed, dagger flags inverted).
void translate_gate_range(const TranslationPlans& plans, const std::vector<QGate>& gates, std::vector<QGate>& out);
void translate_gate_range(const TranslationPlans& plans, const QGate* first, const QGate* last,
                          std::vector<QGate>& out);

}  // namespace Zelqor3
