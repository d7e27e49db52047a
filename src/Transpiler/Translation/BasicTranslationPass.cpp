#include "Transpiler/Translation/BasicTranslationPass.h"

#include <algorithm>
#include <exception>
#include <future>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "Core/QuantumCircuit/GateType.h"
#include "Transpiler/Pass/GateOperands.h"

namespace Zelqor3 {

namespace {

constexpr const char* pass_label = "BasicTranslationPass";

// The internal code of a one-control form, 0 when the type keeps its code.
int controlled_code(int type) {
    for (const ControlledForm& form : controlled_forms) {
        if (form.base == type) return form.code;
    }
    return 0;
}

}  // namespace

BasicTranslationPass::BasicTranslationPass(std::string pass_name, int pass_setting)
    : TranspilationPass(std::move(pass_name), pass_setting), rule_table(build_translation_rules()) {}

DAGQCircuit BasicTranslationPass::operate(const QCircuit&, const TranspilationParameter&) const {
    throw std::runtime_error("DAGQCircuit BasicTranslationPass::operate() has been deprecated");
}

void BasicTranslationPass::lower_controlled_gate(QGate& gate) {
    if (gate.m_control_qubits.empty()) {
        return;
    }
    if (gate.qubits_num() > 2) {
        throw std::runtime_error("BasicTranslationPass only supports one and two qubit gates.");
    }
    check_gate_operands(gate, pass_label, std::nullopt, TypeQubits::in_qubit_list);
    // Only the one-qubit types replaced here, which the check gave one target, read the (control, target) pair.
    const auto replace = [&](int type, const std::vector<double>& angles) {
        const std::vector<std::size_t> qubits = gate.qubits();
        QGate lowered = QGateImplementation::implement(type, {qubits[0], qubits[1]}, {}, angles);
        lowered.set_dagger(gate.is_dagger());
        gate = std::move(lowered);
    };
    const std::vector<double> p = gate.parameters();
    switch (gate.gate_type()) {
        case X:
            replace(CNOT, {});
            return;
        case Z:
            replace(CZ, {});
            return;
        case P:
            replace(CP, {p[0]});
            return;
        case U4:
            replace(CU, {p[0], p[1], p[2], p[3]});
            return;
        default: {
            const int code = controlled_code(gate.gate_type());
            if (code != 0) {
                gate.m_gate_type = code;
            }
            return;
        }
    }
}

void translate_gate_range(const TranslationPlans& plans, const std::vector<QGate>& gates, std::vector<QGate>& out) {
    translate_gate_range(plans, gates.data(), gates.data() + gates.size(), out);
}

void translate_gate_range(const TranslationPlans& plans, const QGate* first, const QGate* last,
                          std::vector<QGate>& out) {
    for (const QGate* it = first; it != last; ++it) {
        const QGate& gate = *it;
        const auto plan = plans.find(gate.gate_type());
        if (plan == plans.end() || plan->second.empty()) {
            out.push_back(gate);
            continue;
        }
        const std::vector<TranslationPlanEntry>& steps = plan->second;
        // The first step normally translates the gate itself, which spares a one-gate list.
        std::vector<QGate> translated = steps.front().step.source == gate.gate_type()
                                            ? steps.front().step.translate(gate)
                                            : steps.front()(std::vector<QGate>{gate});
        for (std::size_t i = 1; i < steps.size(); ++i) {
            translated = apply_translation_step(steps[i].step, std::move(translated));
        }
        if (gate.is_dagger()) {
            // The translations ignore the dagger flag, so the adjoint is taken here.
            std::reverse(translated.begin(), translated.end());
            for (QGate& g : translated) {
                g.toggle_dagger();
            }
        }
        out.insert(out.end(), std::make_move_iterator(translated.begin()), std::make_move_iterator(translated.end()));
    }
}

void BasicTranslationPass::run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const {
    std::vector<int> basis = param.basic_gates;
    if (basis.empty()) {
        return;
    }
    basis.push_back(Measure);
    basis.push_back(BARRIER);

    // Everything is translated into new lists and the DAG is refilled only once all of it succeeded.
    // The gates are taken out of the DAG rather than copied; should anything below fail, they are
    // put back as they were (the few controlled gates lowered here from copies kept for that).
    std::vector<QGate> gates;
    gates.reserve(dag.vertices.size());
    for (DAGVertex& vertex : dag.vertices) {
        gates.push_back(std::move(vertex.gate));
    }
    std::vector<std::pair<std::size_t, QGate>> unlowered;
    std::vector<std::vector<QGate>> results;
    try {
        std::set<int> types;
        for (std::size_t i = 0; i < gates.size(); ++i) {
            QGate& gate = gates[i];
            // Controlled gates on too many qubits pass here and get the lowering's own message.
            check_gate_operands(gate, pass_label, i, TypeQubits::in_qubit_list);
            if (!gate.m_control_qubits.empty()) {
                unlowered.emplace_back(i, gate);
                lower_controlled_gate(gate);
            }
            types.insert(gate.gate_type());
        }
        const TranslationPlans plans = build_translation_plans(rule_table, types, basis);
        results = translate_all(plans, gates);
    } catch (...) {
        for (auto& original : unlowered) {
            gates[original.first] = std::move(original.second);
        }
        std::size_t i = 0;
        for (DAGVertex& vertex : dag.vertices) {
            vertex.gate = std::move(gates[i++]);
        }
        throw;
    }

    std::size_t total = 0;
    for (const std::vector<QGate>& part : results) {
        total += part.size();
    }
    dag.clear();
    dag.reserve_index(total);
    for (std::vector<QGate>& part : results) {
        dag.append_gates(std::move(part), false);
    }
}

std::vector<std::vector<QGate>> BasicTranslationPass::translate_all(const TranslationPlans& plans,
                                                                    const std::vector<QGate>& gates) {
    const std::size_t n = gates.size();
    std::vector<std::vector<QGate>> results;
    if (n <= serial_gate_limit) {
        results.resize(1);
        results[0].reserve(n * 3);
        translate_gate_range(plans, gates, results[0]);
    } else {
        const std::size_t chunk = (n + chunk_count - 1) / chunk_count;
        results.resize(chunk_count);
        std::vector<std::future<void>> tasks;
        tasks.reserve(chunk_count);
        for (std::size_t i = 0; i < chunk_count; ++i) {
            const std::size_t begin = std::min(n, i * chunk);
            const std::size_t end = i + 1 == chunk_count ? n : std::min(n, (i + 1) * chunk);
            // The tasks only read the gate list, each its own range of it.
            const QGate* first = gates.data() + begin;
            const QGate* last = gates.data() + end;
            std::vector<QGate>& out = results[i];
            out.reserve((end - begin) * 4);
            tasks.push_back(std::async(std::launch::async,
                                       [&plans, &out, first, last] { translate_gate_range(plans, first, last, out); }));
        }
        // Every task is waited for before anything is rethrown: they write into lists owned here.
        std::exception_ptr failure;
        for (std::future<void>& task : tasks) {
            try {
                task.get();
            } catch (...) {
                if (!failure) {
                    failure = std::current_exception();
                }
            }
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    return results;
}

}  // namespace Zelqor3
