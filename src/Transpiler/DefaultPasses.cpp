/*
 * Holds the transpiler's default gate sets and pass objects as function-local statics, each built
 * on its first call and returned by reference. build_default_passes calls every accessor in turn,
 * then sets an atomic flag that default_passes_built reads.
 */
#include "Transpiler/DefaultPasses.h"

#include <atomic>

#include "Core/QuantumCircuit/GateType.h"

namespace Zelqor3 {

namespace {

// A function-local static, so the flag exists whenever it is first asked for, even during
// load-time initialisation in another file.
std::atomic<bool>& built_flag() {
    static std::atomic<bool> built{false};
    return built;
}

}  // namespace

const std::set<int>& basic_gate_set_rotations() {
    static const std::set<int> set = {X1, Y1, Z1, RX, RY, RZ, P, U1};
    return set;
}

const std::set<int>& basic_gate_set_paulis() {
    static const std::set<int> set = {H, X, Y, Z, RX, RY, RZ, P};
    return set;
}

const InitPass& default_init_pass() {
    // Built on the first call, thread-safely by the language's rule for local statics.
    static const InitPass pass("default", 1);
    return pass;
}

const LayoutPass& default_layout_pass() {
    static const LayoutPass pass("default", 1);
    return pass;
}

const OptimizationPass& default_post_optimization_pass() {
    static const OptimizationPass pass("post", 1);
    return pass;
}

const OptimizationPass& default_pre_optimization_pass() {
    static const OptimizationPass pass("pre", 1);
    return pass;
}

const RoutingPass& default_routing_pass() {
    static const RoutingPass pass("default", 1);
    return pass;
}

const SchedulingPass& default_scheduling_pass() {
    static const SchedulingPass pass("default", 1);
    return pass;
}

const BasicTranslationPass& default_translation_pass() {
    static const BasicTranslationPass pass("default", 1);
    return pass;
}

// Each call is made for its construction side effect; later runs find every object built and store
// true again.
void build_default_passes() {
    basic_gate_set_rotations();
    basic_gate_set_paulis();
    default_init_pass();
    default_layout_pass();
    default_post_optimization_pass();
    default_pre_optimization_pass();
    default_routing_pass();
    default_scheduling_pass();
    default_translation_pass();
    // Stored after every object exists, so reading true means all of them are built.
    built_flag().store(true);
}

bool default_passes_built() { return built_flag().load(); }

}  // namespace Zelqor3
