#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Transpiler/Translation/TranslationFunctions.h"

namespace Zelqor3 {

// A rule: gates of its source type may be replaced by what `translate` returns, which holds only
// gates of the `targets` types. The targets are a set whose members keep the order in which the
// rule lists them; the search visits them in that order.
struct TranslationRule {
    std::vector<int> targets;
    TranslationFunction translate = nullptr;
};

// The rules of every source type, in registration order. Built once, read only afterwards.
class TranslationRuleTable {
public:
    std::unordered_map<int, std::vector<TranslationRule>> rules_by_source;

    void add_rule(int source, const std::vector<int>& targets, TranslationFunction translate);
};

// One step of a search path or plan: every gate of type `source` is replaced by its translation.
struct TranslationStep {
    int source = 0;
    TranslationFunction translate = nullptr;
};

// A new list in which every gate of the step's source type is replaced by its translation.
std::vector<QGate> apply_translation_step(const TranslationStep& step, const std::vector<QGate>& gates);
// The same on a list the caller gives up: untouched gates are moved, and a list without a gate of the
// source type comes back as it is.
std::vector<QGate> apply_translation_step(const TranslationStep& step, std::vector<QGate>&& gates);

// One entry of a plan, applied to a whole gate list.
struct TranslationPlanEntry {
    TranslationStep step;

    std::vector<QGate> operator()(const std::vector<QGate>& gates) const { return apply_translation_step(step, gates); }
};

// The plan of each gate type, in the order its steps must run. A type with no entry, or an empty
// plan, needs no translation.
using TranslationPlans = std::unordered_map<int, std::vector<TranslationPlanEntry>>;

// Sets of gate types compared by their members; the hash ignores member order.
struct GateSetHash {
    std::size_t operator()(const std::vector<int>& types) const;
};
struct GateSetEqual {
    bool operator()(const std::vector<int>& a, const std::vector<int>& b) const;
};
// Whether a target set lies on the current search path.
using OnPathFlags = std::unordered_map<std::vector<int>, bool, GateSetHash, GateSetEqual>;

// The 62 rules, in their fixed order.
TranslationRuleTable build_translation_rules();

// Every rule with its score (100 for each target CNOT, CP or CZ in the basis, 1 for any other
// target in the basis), best first; equal scores keep registration order.
std::vector<std::pair<std::uint64_t, TranslationRule>> rank_translation_rules(const std::vector<TranslationRule>& rules,
                                                                              const std::set<int>& basis);

// Depth-first search for a chain of rules that takes every member of `gate_set` into the basis;
// steps are appended to `path` before the steps that translate their output. A member outside the
// basis with no rule throws std::runtime_error.
bool find_translation_path(const TranslationRuleTable& table, const std::vector<int>& gate_set,
                           const std::set<int>& basis, OnPathFlags& on_path, std::vector<TranslationStep>& path);

// The plan of every type of `gate_types`, repeated steps pruned to their last occurrence. A type
// that cannot reach the basis throws std::runtime_error.
TranslationPlans build_translation_plans(const TranslationRuleTable& table, std::set<int> gate_types,
                                         std::vector<int> basic_gates);

}  // namespace Zelqor3
