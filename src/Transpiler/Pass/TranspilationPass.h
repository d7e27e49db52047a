#pragma once

#include <string>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Transpiler/DAG/DAGQCircuit.h"
#include "Transpiler/Pass/TranspilationParameter.h"

namespace Zelqor3 {

// A transpiler pass. Passes keep no state between runs, so one object may serve any number of runs (the
// default objects are shared by the whole process and only read).
class TranspilationPass {
public:
    std::string name;
    // Stored for the caller; no pass reads it.
    int setting;

    TranspilationPass(std::string pass_name, int pass_setting);
    virtual ~TranspilationPass();

    // A new DAG from a circuit (what else happens on the way is the pass's own).
    virtual DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const = 0;
    // Transforms the DAG in place.
    virtual void run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const = 0;

protected:
    TranspilationPass(const TranspilationPass&) = default;
    TranspilationPass& operator=(const TranspilationPass&) = default;
};

}  // namespace Zelqor3
