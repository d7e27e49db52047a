#pragma once

#include "Transpiler/Pass/TranspilationPass.h"

namespace Zelqor3 {

// Breaks every gate on three or more qubits (controls counted) into gates on one and two qubits, so
// that the later passes, which handle only those, can run. Neither entry point reads the parameter
// record.
class InitPass : public TranspilationPass {
public:
    using TranspilationPass::TranspilationPass;

    // The circuit decomposed by decompose_circuit(), as a new DAG (markers dropped, no edges).
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
    // The DAG rewritten in place by decompose_gates().
    void run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const override;

    // The circuit's flat gate list (nested circuits, controls and daggers applied) with every large
    // gate replaced: ORACLE through the Shannon decomposition, a plain TOFFOLI by the Toffoli sequence,
    // anything else but BARRIER through decompose_gate(). A large gate that does not fit its type is refused
    // first, as decompose_gates() refuses it, its position being its place in the flat gate list.
    static QCircuit decompose_circuit(const QCircuit& circuit);
    // Replaces every vertex on three or more qubits by its decomposition, chosen by gate type, in one
    // refill at the end: a failure on the way leaves the DAG as it was. Such a vertex whose targets or
    // angles do not fit its type (the controls come on top of the type's own qubits) throws
    // std::runtime_error naming it and its position. Afterwards ids run 0 .. n-1 along the list and the
    // edges are built.
    static void decompose_gates(DAGQCircuit& dag);
};

}  // namespace Zelqor3
