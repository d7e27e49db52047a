#pragma once

#include <set>

#include "Transpiler/Init/InitPass.h"
#include "Transpiler/Layout/LayoutPass.h"
#include "Transpiler/Optimization/OptimizationPass.h"
#include "Transpiler/Pass/SchedulingPass.h"
#include "Transpiler/Routing/RoutingPass.h"
#include "Transpiler/Translation/BasicTranslationPass.h"

namespace Zelqor3 {

// Builds the two basic-gate sets and then the seven default pass objects, once, in that written order;
// later calls find them built. Runs at load in every program that links the transpiler. Each object is a
// function-local static, so whichever file reaches one first finds it complete.
void build_default_passes();

// Whether build_default_passes() has run.
bool default_passes_built();

// {X1, Y1, Z1, RX, RY, RZ, P, U1}
const std::set<int>& basic_gate_set_rotations();
// {H, X, Y, Z, RX, RY, RZ, P}
const std::set<int>& basic_gate_set_paulis();

// The default pass objects, each with setting 1, alive until the program ends.
const InitPass& default_init_pass();                       // "default"
const LayoutPass& default_layout_pass();                   // "default"
const OptimizationPass& default_post_optimization_pass();  // "post"
const OptimizationPass& default_pre_optimization_pass();   // "pre"
const RoutingPass& default_routing_pass();                 // "default"
const SchedulingPass& default_scheduling_pass();           // "default"
const BasicTranslationPass& default_translation_pass();    // "default"

}  // namespace Zelqor3
