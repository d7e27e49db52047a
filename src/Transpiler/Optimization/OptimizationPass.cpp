#include "Transpiler/Optimization/OptimizationPass.h"

#include <algorithm>
#include <exception>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Transpiler/Optimization/BlockResynthesis.h"
#include "Utils/TwoQubitDecomposer.h"

namespace Zelqor3 {

namespace {

constexpr double kIdentityTolerance = 1e-12;

// A one-qubit gate's unitary with its dagger applied (what QGate::matrix(true) gives for a gate without
// controls), without the general controlled expansion.
Eigen::Matrix2cd one_qubit_unitary(const QGate& gate) {
    Eigen::Matrix2cd m = gate.matrix_expanded();
    if (gate.m_dagger) m.adjointInPlace();
    return m;
}

// The first two entries of QGate::qubits() (control, then target), or all of them for a gate with fewer.
std::vector<std::size_t> control_and_target(const QGate& gate) {
    std::vector<std::size_t> qubits = gate.qubits();
    if (qubits.size() > 2) qubits.resize(2);
    return qubits;
}

}  // namespace

OptimizationPass::OptimizationPass(std::string pass_name, int pass_setting)
    : TranspilationPass(std::move(pass_name), pass_setting), pre(name == "pre") {}

DAGQCircuit OptimizationPass::operate(const QCircuit&, const TranspilationParameter&) const {
    throw std::runtime_error(
        "OptimizationPass::operate(const QCircuit& circuit, const TranspilationParameter& param) is an "
        "unimplemented function");
}

void OptimizationPass::run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const {
    switch (param.optimization_level) {
        case 0:
            return;
        case 1:
            dag.require_current_edges("OptimizationPass::run_on_dag at level 1");
            cancel_cnot_pairs(dag);
            merge_single_qubit_gates(dag);
            return;
        case 2:
            if (!pre) {
                // A layout was asked for but none found: the circuit is not placed yet, so leave it.
                if (dag.has_layout && dag.qubit_mapping.empty()) return;
                dag.build();
            }
            dag.require_current_edges("OptimizationPass::run_on_dag at level 2");
            while (optimize_2q_blocks(dag)) {}
            return;
        default:
            throw std::runtime_error("optimization_level only supports 0,1,2");
    }
}

void cancel_cnot_pairs(DAGQCircuit& dag) {
    std::vector<std::uint64_t> doomed;
    for (const std::vector<int>& run : dag.find_gate_runs({CNOT})) {
        // Groups of neighbours on the same (control, target); an even group cancels, an odd one keeps its first.
        std::size_t start = 0;
        while (start < run.size()) {
            const std::vector<std::size_t> qubits = control_and_target(dag.vertex_index[run[start]]->gate);
            std::size_t end = start + 1;
            while (end < run.size() && control_and_target(dag.vertex_index[run[end]]->gate) == qubits) ++end;
            const std::size_t first_removed = (end - start) % 2 == 0 ? start : start + 1;
            for (std::size_t i = first_removed; i < end; ++i) doomed.push_back(static_cast<std::uint64_t>(run[i]));
            start = end;
        }
    }
    std::sort(doomed.begin(), doomed.end());
    for (std::uint64_t id : doomed) dag.remove_vertex(id);
}

void merge_single_qubit_gates(DAGQCircuit& dag) {
    if (dag.vertices.empty()) return;

    std::size_t qubit_count = 0;
    for (const DAGVertex& v : dag.vertices) {
        for (std::size_t q : v.gate.m_target_qubits) qubit_count = std::max(qubit_count, q + 1);
        for (std::size_t q : v.gate.m_control_qubits) qubit_count = std::max(qubit_count, q + 1);
    }

    const Eigen::Matrix2cd identity = Eigen::Matrix2cd::Identity();
    std::vector<Eigen::Matrix2cd> product(qubit_count, identity);
    std::vector<std::uint8_t> pending(qubit_count, 0);
    // Built aside first, so that a gate without a matrix leaves the DAG as it was.
    std::vector<QGate> merged;
    merged.reserve(dag.vertices.size());
    auto flush = [&](std::size_t q) {
        if (!pending[q]) return;
        if (!matrix_equal_up_to_phase(product[q], identity, kIdentityTolerance))
            merged.push_back(make_gate_u4_from_matrix(q, product[q]));
        product[q] = identity;
        pending[q] = 0;
    };

    for (const DAGVertex& v : dag.vertices) {
        const QGate& gate = v.gate;
        // Measurements and the other marks (barrier, echo, idle) have no unitary: they end runs and stay.
        if (gate.qubits_num() == 1 && gate.m_gate_type < BARRIER) {
            const std::size_t q = gate.m_control_qubits.empty() ? gate.m_target_qubits[0] : gate.m_control_qubits[0];
            product[q] = one_qubit_unitary(gate) * product[q];
            pending[q] = 1;
            continue;
        }
        // In QGate::qubits() order: controls, then targets.
        for (std::size_t q : gate.m_control_qubits) flush(q);
        for (std::size_t q : gate.m_target_qubits) flush(q);
        merged.push_back(gate);
    }
    for (std::size_t q = 0; q < qubit_count; ++q) flush(q);

    dag.clear();
    dag.reserve_index(merged.size());
    dag.append_gates(std::move(merged), false);
}

std::vector<std::vector<std::size_t>> block_worker_slices(std::size_t block_count) {
    const std::size_t slice = block_count / kBlockWorkers;
    std::vector<std::vector<std::size_t>> slices(kBlockWorkers);
    for (std::size_t k = 0; k < kBlockWorkers; ++k) {
        for (std::size_t j = k * slice; j < (k + 1) * slice; ++j) slices[k].push_back(j);
        if (kBlockWorkers * slice + k < block_count) slices[k].push_back(kBlockWorkers * slice + k);
    }
    return slices;
}

void optimize_2q_blocks_worker(std::vector<std::size_t> block_indices, const DAGQCircuit& dag,
                               const std::vector<TwoQubitBlock>& blocks, std::vector<QCircuit>& results,
                               std::vector<std::uint8_t>& changed) {
    for (std::size_t j : block_indices) unitary_synthesis(dag, blocks[j], j, results, changed);
}

void synthesize_blocks(const DAGQCircuit& dag, const std::vector<TwoQubitBlock>& blocks, std::vector<QCircuit>& results,
                       std::vector<std::uint8_t>& changed) {
    if (blocks.size() < kThreadedBlockCount) {
        for (std::size_t j = 0; j < blocks.size(); ++j) unitary_synthesis(dag, blocks[j], j, results, changed);
        return;
    }
    // Each worker writes only the results and flags of its own blocks; the DAG and blocks are only read.
    std::vector<std::vector<std::size_t>> slices = block_worker_slices(blocks.size());
    std::vector<std::exception_ptr> failures(kBlockWorkers);
    std::vector<std::thread> workers;
    workers.reserve(kBlockWorkers);
    try {
        for (std::size_t k = 0; k < kBlockWorkers; ++k) {
            workers.emplace_back([&, k] {
                try {
                    optimize_2q_blocks_worker(std::move(slices[k]), dag, blocks, results, changed);
                } catch (...) {
                    failures[k] = std::current_exception();
                }
            });
        }
    } catch (...) {
        // A thread that could not start: the ones running must still be joined before anything unwinds.
        for (auto& worker : workers) worker.join();
        throw;
    }
    for (auto& worker : workers) worker.join();
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

bool optimize_2q_blocks(DAGQCircuit& dag) {
    const std::vector<TwoQubitBlock> blocks = collect_2q_blocks(dag);
    std::vector<QCircuit> results(blocks.size());
    std::vector<std::uint8_t> changed(blocks.size(), 0);
    synthesize_blocks(dag, blocks, results, changed);
    if (std::none_of(changed.begin(), changed.end(), [](std::uint8_t c) { return c != 0; })) return false;

    // Each changed block gives way to its replacement at the place of its last two-qubit gate.
    std::map<std::uint64_t, std::vector<QGate>> replacements;
    std::vector<std::uint64_t> removals;
    for (std::size_t j = 0; j < blocks.size(); ++j) {
        if (!changed[j]) continue;
        std::uint64_t last_two_qubit = 0;
        for (std::uint64_t id : blocks[j].vertex_ids)
            if (dag.vertex_index[id]->gate.qubits_num() == 2) last_two_qubit = id;
        std::vector<QGate>& slot = replacements[last_two_qubit];
        for (QGate& gate : results[j].expanded_gates(false)) slot.push_back(std::move(gate));
        removals.insert(removals.end(), blocks[j].vertex_ids.begin(), blocks[j].vertex_ids.end());
    }
    dag.insert(replacements);
    dag.remove_vertexs_need_build(removals);
    dag.build();
    dag.renumber_vertices();
    return true;
}

}  // namespace Zelqor3
