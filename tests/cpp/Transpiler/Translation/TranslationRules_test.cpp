/*
 * Tests the rule table and the planner built from it. build_translation_rules must hold the 62
 * expected rules in per-source order, with every target itself translatable.
 * rank_translation_rules must score rules by how much of their output is already in the basis.
 * build_translation_plans must pick specific rule sequences for the common bases, after pruning
 * the raw path from find_translation_path. It must fail with one of its fixed messages when no
 * route exists. A property test checks, over fixed and random bases, that applying each plan in
 * order leaves only basis gates with the source's unitary.
 */
#include "Transpiler/Translation/TranslationRules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "RuleList.h"

namespace {

using namespace Zelqor3;
using namespace translation_test;
namespace ref = reference_unitary;

// Turns the plan for `type` into rule numbers via rule_number. It is empty when no plan exists, as
// for a type already in the basis. A step absent from the expected list shows up as 0.
std::vector<int> plan_rules(const TranslationPlans& plans, int type) {
    std::vector<int> numbers;
    const auto it = plans.find(type);
    if (it == plans.end()) return numbers;
    for (const TranslationPlanEntry& entry : it->second) {
        numbers.push_back(rule_number(entry.step.source, entry.step.translate));
    }
    return numbers;
}

// Measure and BARRIER are appended to every basis these tests give the planner.
std::vector<int> with_pass_extras(std::vector<int> basis) {
    basis.push_back(Measure);
    basis.push_back(BARRIER);
    return basis;
}

TEST(build_translation_rules, holds_the_62_rules_in_their_order) {
    const TranslationRuleTable table = build_translation_rules();
    std::size_t total = 0;
    // Counts rules across all sources. The 62 must match the expected list entry for entry.
    for (const auto& entry : table.rules_by_source) total += entry.second.size();
    EXPECT_EQ(total, 62u);
    std::unordered_map<int, std::size_t> seen;
    for (const ExpectedRule& rule : expected_rules()) {
        SCOPED_TRACE("rule " + std::to_string(rule.number));
        const auto it = table.rules_by_source.find(rule.source);
        ASSERT_NE(it, table.rules_by_source.end());
        // `seen` counts the earlier expected rules of the same source. The k-th expected rule for
        // a source is therefore checked against the k-th table entry, which fixes order within
        // each source.
        const std::size_t index = seen[rule.source]++;
        ASSERT_LT(index, it->second.size());
        EXPECT_EQ(it->second[index].targets, rule.targets);
        EXPECT_EQ(it->second[index].translate, rule.translate);
    }
    // These codes must have no rules at all.
    for (int type : {0, 1, 2, 3, 24, 25, 39, 47, 55, 56, 57, 58}) {
        EXPECT_EQ(table.rules_by_source.count(type), 0u) << type;
    }
    // every target type can itself be translated further
    for (const ExpectedRule& rule : expected_rules()) {
        // count on the map is 0 or 1, so this demands an entry for every target type.
        for (int t : rule.targets) EXPECT_EQ(table.rules_by_source.count(t), 1u) << t;
    }
}

TEST(rank_translation_rules, two_qubit_basis_gates_weigh_most_and_ties_keep_their_order) {
    const TranslationRuleTable table = build_translation_rules();
    // With basis {CNOT, RX, RY, RZ}, the three H rules score 2 for rule 33 (RX and RY both in the
    // basis), 1 for rule 3 (only RZ) and 0 for rule 29 (U2). The result lists the highest score
    // first.
    const auto ranked = rank_translation_rules(table.rules_by_source.at(H), {CNOT, RX, RY, RZ});
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].first, 2u);  // rule 33: RX, RY
    EXPECT_EQ(ranked[0].second.translate, translate_h_to_rx_ry);
    EXPECT_EQ(ranked[1].first, 1u);  // rule 3: RZ
    EXPECT_EQ(ranked[2].first, 0u);  // rule 29

    const auto cnot = rank_translation_rules(table.rules_by_source.at(CNOT), {CP, U3});
    // Rule 61 scores 101, with CP and U3 both in the basis. Rule 60 scores 0. Compared with 2 for
    // rule 33's two one-qubit targets, this shows the two-qubit target counting far above a
    // one-qubit one.
    EXPECT_EQ(cnot[0].first, 101u);
    EXPECT_EQ(cnot[0].second.translate, translate_cnot_to_cp_u3);
    EXPECT_EQ(cnot[1].first, 0u);
}

TEST(build_translation_plans, the_plans_of_the_usual_bases) {
    const TranslationRuleTable table = build_translation_rules();
    // Each expected plan is the ordered list of rules applied. For example, MS into {CZ, RZ, X1}
    // is 55 (MS to CZ, U3), then 1 (U3 to RZ, RX), then 14 (RX to RZ, X1). A source already in the
    // basis, like CZ there, gets no plan.
    const struct {
        const char* name;
        std::vector<int> basis;
        int type;
        std::vector<int> rules;
    } cases[] = {
        {"{CZ,RZ,X1} U3", {CZ, RZ, X1}, U3, {1, 14}},
        {"{CZ,RZ,X1} H", {CZ, RZ, X1}, H, {3}},
        {"{CZ,RZ,X1} CNOT", {CZ, RZ, X1}, CNOT, {60}},
        {"{CZ,RZ,X1} MS", {CZ, RZ, X1}, MS, {55, 1, 14}},
        {"{CZ,RZ,X1} CZ", {CZ, RZ, X1}, CZ, {}},
        {"{CZ,RZ,X1} SQISWAP", {CZ, RZ, X1}, SQISWAP, {58}},
        {"{CNOT,U3} H", {CNOT, U3}, H, {3, 17, 22, 31, 28}},
        {"{CNOT,U3} RXX pruned", {CNOT, U3}, RXX, {51, 3, 17, 22, 31, 28}},
        {"{CNOT,RX,RY,RZ} X", {CNOT, RX, RY, RZ}, X, {30}},
        {"{CNOT,RX,RY,RZ} Y", {CNOT, RX, RY, RZ}, Y, {8, 31}},
        {"{CP,U3} CNOT", {CP, U3}, CNOT, {61}},
        {"{CP,U3} SWAP", {CP, U3}, SWAP, {59, 61}},
        {"{MS,RPHI} CZ", {MS, RPHI}, CZ, {56}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TranslationPlans plans = build_translation_plans(table, {c.type}, with_pass_extras(c.basis));
        EXPECT_EQ(plan_rules(plans, c.type), c.rules);
    }
}

TEST(find_translation_path, the_raw_path_before_pruning) {
    const TranslationRuleTable table = build_translation_rules();
    std::vector<TranslationStep> path;
    OnPathFlags on_path;
    // on_path is filled and cleared by the search itself. Every flag must be false again on
    // return.
    ASSERT_TRUE(find_translation_path(table, {RXX}, {CNOT, U3, Measure, BARRIER}, on_path, path));
    std::vector<int> numbers;
    for (const TranslationStep& step : path) numbers.push_back(rule_number(step.source, step.translate));
    // The raw path converts RZ twice (17, 22 after rule 51, and again after rule 3). The pruned
    // plan for RXX in the case above keeps only the second pair, which handles the RZ from both
    // rules.
    EXPECT_EQ(numbers, (std::vector<int>{51, 17, 22, 3, 17, 22, 31, 28}));
    for (const auto& flag : on_path) EXPECT_FALSE(flag.second);
}

TEST(build_translation_plans, planning_errors) {
    const TranslationRuleTable table = build_translation_rules();
    const struct {
        const char* name;
        std::vector<int> basis;
        int type;
        const char* message;
    } cases[] = {
        {"H into {MS,RPHI}", {MS, RPHI}, H, "Cannot convert to the current basic gates"},
        {"TOFFOLI", {CNOT, U3}, TOFFOLI, "gate typeTOFFOLI cannot convert to the current basic gates"},
        {"a code without a name",
         {CNOT, U3},
         100,
         "gate type code 100 (no name) cannot convert to the current basic gates"},
        {"the internal code without a rule",
         {CNOT, U3},
         47,
         "gate type code 47 (no name) cannot convert to the current basic gates"},
    };
    // Each failure must be a std::runtime_error with exactly this text. The unknown code 100 and
    // the rule-less internal code 47 share the "code N (no name)" form.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            build_translation_plans(table, {c.type}, with_pass_extras(c.basis));
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // a type already in the basis needs nothing, whatever its rules
    EXPECT_TRUE(build_translation_plans(table, {TOFFOLI, CNOT}, {TOFFOLI, CNOT}).empty());
}

TEST(apply_translation_step, replaces_only_the_source_type_and_ignores_daggers) {
    const TranslationStep step{H, translate_h_to_rz_x1};
    const std::vector<QGate> gates = {make_gate_x(0), make_gate_h(1).dagger(), make_gate_cnot(0, 1)};
    // Only the daggered H on qubit 1 is replaced, by three gates in place. X and CNOT keep their
    // positions, giving five gates in total.
    const std::vector<QGate> out = apply_translation_step(step, gates);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].gate_type(), X);
    EXPECT_EQ(out[1].gate_type(), RZ);
    EXPECT_FALSE(out[1].is_dagger());
    EXPECT_EQ(out[3].gate_type(), RZ);
    EXPECT_EQ(out[4].gate_type(), CNOT);
}

// Over many bases and every source type: planning either fails with one of its two errors, or the
// plan leaves only basis gates with the source's unitary (up to phase).
TEST(build_translation_plans, property_every_plan_ends_in_the_basis) {
    const TranslationRuleTable table = build_translation_rules();
    std::vector<int> sources;
    for (const ExpectedRule& rule : expected_rules()) {
        if (std::find(sources.begin(), sources.end(), rule.source) == sources.end()) sources.push_back(rule.source);
    }
    const std::vector<int> universe = {X,    Y,   Z,   X1,    H,       T,    S,      P,  RX, RY, RZ,
                                       RPHI, U1,  U2,  U3,    U4,      CNOT, CZ,     CU, CP, MS, RYY,
                                       RXX,  RZZ, RZX, ISWAP, SQISWAP, SWAP, ORACLE, I,  Y1, Z1};
    // Nine fixed bases plus 60 random ones. Each type in the universe enters a random basis with
    // probability 0.3, so a random basis may be empty and force a refusal.
    std::vector<std::vector<int>> bases = {{CZ, RZ, X1}, {CNOT, U3},     {CNOT, RX, RY, RZ}, {CP, U3},    {MS, RPHI},
                                           {CZ, U4},     {CNOT, U1, U3}, {CNOT, RPHI, RZ},   {CZ, RX, RZ}};
    std::mt19937 gen(77);
    for (int i = 0; i < 60; ++i) {
        std::vector<int> basis;
        std::bernoulli_distribution pick(0.3);
        for (int t : universe) {
            if (pick(gen)) basis.push_back(t);
        }
        bases.push_back(basis);
    }
    int planned = 0;
    int refused = 0;
    for (const std::vector<int>& basis : bases) {
        const std::vector<int> full = with_pass_extras(basis);
        for (int source : sources) {
            std::string label = "basis";
            for (int t : basis) label += " " + std::to_string(t);
            SCOPED_TRACE(label + ", source " + std::to_string(source));
            TranslationPlans plans;
            // Planning is tried first. Only one of the planner's two message forms is accepted,
            // and the case then counts as refused.
            try {
                plans = build_translation_plans(table, {source}, full);
            } catch (const std::runtime_error& e) {
                const std::string m = e.what();
                EXPECT_TRUE(m == "Cannot convert to the current basic gates" ||
                            (m.rfind("gate type", 0) == 0 &&
                             m.find(" cannot convert to the current basic gates") != std::string::npos))
                    << m;
                ++refused;
                continue;
            }
            // The source is placed on qubits 1 and 0, so internal codes have the control above the
            // target. gen is shared, so ORACLE matrices depend on earlier draws.
            std::vector<QGate> gates = {make_source_gate(source, 1, 0, {0.83, -1.7, 2.2, 0.5}, gen)};
            const Eigen::MatrixXcd expected = ref::unitary(gates, 2);
            const auto it = plans.find(source);
            if (it != plans.end()) {
                // Each plan entry is applied as a function to the whole gate list, in plan order.
                // A source with no plan entry is left as is.
                for (const TranslationPlanEntry& entry : it->second) gates = entry(gates);
            }
            for (const QGate& g : gates) {
                EXPECT_TRUE(std::find(full.begin(), full.end(), g.gate_type()) != full.end()) << g.gate_type();
            }
            EXPECT_TRUE(ref::equal_up_to_phase(ref::unitary(gates, 2), expected, 1e-8));
            ++planned;
        }
    }
    // Both outcomes must occur often, so neither branch of the property goes untested.
    EXPECT_GT(planned, 100);
    EXPECT_GT(refused, 10);
}

}  // namespace
