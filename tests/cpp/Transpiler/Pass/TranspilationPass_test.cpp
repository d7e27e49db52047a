/*
 * Tests the shared pass interface. An OptimizationPass is "pre" only when its name is exactly
 * "pre". The operate slots of SchedulingPass and LayoutPass turn a circuit into a DAG that drops
 * the barrier and has no edges, no qubit mapping and no layout. RoutingPass, BasicTranslationPass
 * and OptimizationPass reject operate on a circuit with std::runtime_error and fixed messages.
 * SchedulingPass::run_on_dag leaves a built DAG's edges, circuit and id counter unchanged.
 */
#include "Transpiler/Pass/TranspilationPass.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Transpiler/Layout/LayoutPass.h"
#include "Transpiler/Optimization/OptimizationPass.h"
#include "Transpiler/Pass/SchedulingPass.h"
#include "Transpiler/Routing/RoutingPass.h"
#include "Transpiler/Translation/BasicTranslationPass.h"

namespace {

using namespace Zelqor3;

TEST(optimization_pass, pre_only_for_the_exact_name) {
    struct Case {
        std::string name;
        bool pre;
    };
    for (const auto& c : std::vector<Case>{{"pre", true},
                                           {"post", false},
                                           {"Pre", false},
                                           {"pre ", false},
                                           {"pr", false},
                                           {std::string("pre\0", 4), false}}) {
        SCOPED_TRACE("\"" + c.name + "\"");
        EXPECT_EQ(OptimizationPass(c.name, 1).pre, c.pre);
    }
}

TEST(pass_operate, the_dag_building_slots_drop_marks_and_make_no_edges) {
    QCircuit circuit;
    circuit.append_gate(make_gate_h(0));
    // The barrier is dropped, so only H and CNOT become vertices.
    circuit.append_gate(QGate(BARRIER, {0, 1}, std::vector<double>{}));
    circuit.append_gate(make_gate_cnot(0, 1));
    const TranspilationParameter param;
    const SchedulingPass scheduling("default", 1);
    const LayoutPass layout("default", 1);
    for (const TranspilationPass* pass : std::vector<const TranspilationPass*>{&scheduling, &layout}) {
        // Traces name the concrete pass type through the base pointer.
        SCOPED_TRACE(typeid(*pass).name());
        const DAGQCircuit dag = pass->operate(circuit, param);
        ASSERT_EQ(dag.vertices.size(), 2u);
        EXPECT_EQ(dag.vertices.front().gate.m_gate_type, H);
        EXPECT_EQ(dag.vertices.back().gate.m_gate_type, CNOT);
        EXPECT_TRUE(dag.vertices.front().successors.empty());
        EXPECT_TRUE(dag.qubit_mapping.empty());
        EXPECT_FALSE(dag.has_layout);
    }
}

TEST(pass_operate, the_other_slots_refuse_circuits) {
    const QCircuit circuit;
    const TranspilationParameter param;
    struct Case {
        std::string name;
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"routing", [&] { RoutingPass("default", 1).operate(circuit, param); },
         "RoutingPass::operate(const QCircuit& circuit, const TranspilationParameter& param): this function is "
         "deprecated"},
        {"translation", [&] { BasicTranslationPass("default", 1).operate(circuit, param); },
         "DAGQCircuit BasicTranslationPass::operate() has been deprecated"},
        {"optimisation", [&] { OptimizationPass("pre", 1).operate(circuit, param); },
         "OptimizationPass::operate(const QCircuit& circuit, const TranspilationParameter& param) is an "
         "unimplemented function"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            // Each message is compared in full, so any change to its wording fails here.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(scheduling_pass, run_on_dag_leaves_the_dag_alone) {
    DAGQCircuit dag;
    dag.append_gate(make_gate_h(0)).append_gate(make_gate_cnot(0, 1));
    dag.build();
    // Materialising the circuit first clears the dirty flag, so the later check can show that
    // run_on_dag did not set it again.
    dag.get_circuit();
    SchedulingPass("default", 1).run_on_dag(dag, TranspilationParameter{});
    EXPECT_EQ(dag.vertices.front().successors.size(), 1u);
    EXPECT_FALSE(dag.circuit_dirty());
    // Two appended gates leave next_id at 2, and the pass must not allocate ids.
    EXPECT_EQ(dag.next_id, 2u);
}

}  // namespace
