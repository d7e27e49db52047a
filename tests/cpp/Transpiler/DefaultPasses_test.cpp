/*
 * Checks the default transpilation passes and basic gate sets in DefaultPasses. The passes are
 * reached through accessor functions and must already exist when the program loads. Each pass has
 * its name and setting 1, the two optimisation passes differ in their pre flag, and an accessor
 * returns the same object on every call.
 */
#include "Transpiler/DefaultPasses.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateType.h"

using namespace Zelqor3;

// Nothing in this program calls build_default_passes(): only the load-time initialiser can have run.
TEST(default_passes, built_at_load) { EXPECT_TRUE(default_passes_built()); }

// Each case holds a reference to a pass, so the checks read the shared objects and not copies.
TEST(default_passes, names_and_settings) {
    struct Case {
        const TranspilationPass& pass;
        std::string name;
    };
    const std::vector<Case> cases = {
        {default_init_pass(), "default"},           {default_layout_pass(), "default"},
        {default_post_optimization_pass(), "post"}, {default_pre_optimization_pass(), "pre"},
        {default_routing_pass(), "default"},        {default_scheduling_pass(), "default"},
        {default_translation_pass(), "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.pass.name, c.name);
        // Every default pass, whatever its name, has setting 1.
        EXPECT_EQ(c.pass.setting, 1);
    }
    // Only the pass named "pre" has its pre flag set, and routing is not skipped by default.
    EXPECT_FALSE(default_post_optimization_pass().pre);
    EXPECT_TRUE(default_pre_optimization_pass().pre);
    EXPECT_FALSE(default_routing_pass().skip_routing);
    // The same objects on every call.
    EXPECT_EQ(&default_layout_pass(), &default_layout_pass());
}

TEST(default_passes, basic_gate_sets) {
    // Both sets are compared as whole std::set values, so a gate type added or removed fails the
    // test.
    EXPECT_EQ(basic_gate_set_rotations(), (std::set<int>{X1, Y1, Z1, RX, RY, RZ, P, U1}));
    EXPECT_EQ(basic_gate_set_paulis(), (std::set<int>{H, X, Y, Z, RX, RY, RZ, P}));
}
