/*
 * Ranks rules, searches them and applies them. For each gate type, build_translation_plans runs a
 * depth-first search from that type alone: every type outside the basis is expanded by its rules
 * in score order, and each rule's targets become the next gate set. The steps found form one flat
 * list, which is deduplicated and stored as that type's plan. apply_translation_step carries out
 * one step over a gate list.
 */
#include "Transpiler/Translation/TranslationRules.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "Core/QuantumCircuit/GateType.h"
#include "Transpiler/Pass/GateOperands.h"

namespace Zelqor3 {

namespace {

// Each target in the basis adds 100 if it is CNOT, CP or CZ and 1 otherwise; with basis CZ, RZ and
// X1, a rule emitting CZ, RZ and X1 scores 102 and one emitting CP and U3 scores 0.
std::uint64_t score_of(const TranslationRule& rule, const std::set<int>& basis) {
    std::uint64_t score = 0;
    for (int type : rule.targets) {
        if (basis.count(type) == 0) {
            continue;
        }
        score += (type == CNOT || type == CP || type == CZ) ? 100 : 1;
    }
    return score;
}

bool all_in_basis(const std::vector<int>& types, const std::set<int>& basis) {
    return std::all_of(types.begin(), types.end(), [&](int type) { return basis.count(type) != 0; });
}

}  // namespace

void TranslationRuleTable::add_rule(int source, const std::vector<int>& targets, TranslationFunction translate) {
    rules_by_source[source].push_back(TranslationRule{targets, translate});
}

std::size_t GateSetHash::operator()(const std::vector<int>& types) const {
    // A sum of mixed member hashes does not depend on the order of the members.
    std::size_t h = 0;
    for (int type : types) {
        // Each type is mixed alone before the sum, so a list of CNOT then H hashes like H then
        // CNOT.
        std::size_t x = static_cast<std::size_t>(type) + 0x9e3779b97f4a7c15ULL;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        h += x ^ (x >> 31);
    }
    return h;
}

bool GateSetEqual::operator()(const std::vector<int>& a, const std::vector<int>& b) const {
    // Comparing built sets ignores order, so two lists of the same types in any order are equal.
    return std::set<int>(a.begin(), a.end()) == std::set<int>(b.begin(), b.end());
}

std::vector<QGate> apply_translation_step(const TranslationStep& step, const std::vector<QGate>& gates) {
    std::vector<QGate> out;
    out.reserve(gates.size() * 3);
    for (const QGate& gate : gates) {
        if (gate.gate_type() != step.source) {
            out.push_back(gate);
            continue;
        }
        std::vector<QGate> translated = step.translate(gate);
        out.insert(out.end(), std::make_move_iterator(translated.begin()), std::make_move_iterator(translated.end()));
    }
    return out;
}

std::vector<QGate> apply_translation_step(const TranslationStep& step, std::vector<QGate>&& gates) {
    // With no gate of the source type, the input vector is returned as is, with no rebuild.
    if (std::none_of(gates.begin(), gates.end(), [&](const QGate& g) { return g.gate_type() == step.source; })) {
        return std::move(gates);
    }
    std::vector<QGate> out;
    out.reserve(gates.size() * 3);
    for (QGate& gate : gates) {
        if (gate.gate_type() != step.source) {
            out.push_back(std::move(gate));
            continue;
        }
        std::vector<QGate> translated = step.translate(gate);
        out.insert(out.end(), std::make_move_iterator(translated.begin()), std::make_move_iterator(translated.end()));
    }
    return out;
}

std::vector<std::pair<std::uint64_t, TranslationRule>> rank_translation_rules(const std::vector<TranslationRule>& rules,
                                                                              const std::set<int>& basis) {
    std::vector<std::pair<std::uint64_t, TranslationRule>> ranked;
    ranked.reserve(rules.size());
    for (const TranslationRule& rule : rules) {
        ranked.emplace_back(score_of(rule, basis), rule);
    }
    // Highest score first; stable_sort keeps equal scores in registration order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return ranked;
}

bool find_translation_path(const TranslationRuleTable& table, const std::vector<int>& gate_set,
                           const std::set<int>& basis, OnPathFlags& on_path, std::vector<TranslationStep>& path) {
    // Marking the set before expansion lets deeper calls skip any rule leading back to it; both
    // returns clear the mark so other branches may revisit the set.
    on_path[gate_set] = true;
    if (all_in_basis(gate_set, basis)) {
        on_path[gate_set] = false;
        return true;
    }
    bool ok = true;
    // Every type outside the basis must find a rule; a failure clears ok but the loop goes on, and
    // the caller drops everything appended here by resizing its path.
    for (int type : gate_set) {
        if (basis.count(type) != 0) {
            continue;
        }
        const auto rules = table.rules_by_source.find(type);
        if (rules == table.rules_by_source.end()) {
            // A code without a name (which only reaches here written into a gate by hand) is named by its number.
            const std::string name =
                gate_type_to_name.count(type) != 0 ? gate_type_name(type) : " " + gate_type_label(type);
            // This throw ends the whole search, not just the current candidate rule.
            throw std::runtime_error("gate type" + name + " cannot convert to the current basic gates");
        }
        // A failed candidate cuts the path back to this length, removing its step and all the
        // recursive call appended.
        const std::size_t length = path.size();
        bool found = false;
        for (const auto& candidate : rank_translation_rules(rules->second, basis)) {
            const TranslationRule& rule = candidate.second;
            const auto flag = on_path.find(rule.targets);
            if (flag != on_path.end() && flag->second) {
                continue;
            }
            path.push_back(TranslationStep{type, rule.translate});
            if (find_translation_path(table, rule.targets, basis, on_path, path)) {
                found = true;
                break;
            }
            path.resize(length);
        }
        if (!found) {
            ok = false;
        }
    }
    on_path[gate_set] = false;
    return ok;
}

TranslationPlans build_translation_plans(const TranslationRuleTable& table, std::set<int> gate_types,
                                         std::vector<int> basic_gates) {
    const std::set<int> basis(basic_gates.begin(), basic_gates.end());
    TranslationPlans plans;
    for (int type : gate_types) {
        std::vector<TranslationStep> path;
        OnPathFlags on_path;
        // Each type gets a fresh path and flags; a type already in the basis yields an empty path
        // and no plan.
        if (!find_translation_path(table, {type}, basis, on_path, path)) {
            throw std::runtime_error("Cannot convert to the current basic gates");
        }
        // Of repeated steps only the last is kept: it runs after every step whose output it
        // translates.
        std::vector<char> doomed(path.size(), 0);
        // Scanning from the end, each surviving step marks its earlier copies: a path of A, B, A
        // keeps B then A and drops index 0.
        for (std::size_t i = path.size(); i-- > 1;) {
            if (doomed[i]) {
                continue;
            }
            for (std::size_t j = i; j-- > 0;) {
                if (path[j].source == path[i].source && path[j].translate == path[i].translate) {
                    doomed[j] = 1;
                }
            }
        }
        std::vector<TranslationPlanEntry>& plan = plans[type];
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (!doomed[i]) {
                plan.push_back(TranslationPlanEntry{path[i]});
            }
        }
        // operator[] created the entry, so an empty plan is erased again.
        if (plan.empty()) {
            plans.erase(type);
        }
    }
    return plans;
}

}  // namespace Zelqor3
