#include "Transpiler/Optimization/OptimizationPass.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Transpiler/DAG/TwoQubitBlocks.h"

namespace {

using namespace Zelqor3;

constexpr std::size_t kQubits = 20;

// Runs of one-qubit gates between CNOTs, with some CNOT pairs to cancel.
std::vector<QGate> level1_mix(std::size_t count) {
    std::vector<QGate> gates;
    gates.reserve(count);
    std::uint64_t state = 777;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    };
    while (gates.size() < count) {
        const std::size_t a = next() % kQubits;
        const std::size_t b = (a + 1 + next() % (kQubits - 1)) % kQubits;
        switch (next() % 6) {
            case 0:
                gates.push_back(make_gate_h(a));
                break;
            case 1:
                gates.push_back(make_gate_t(a));
                break;
            case 2:
                gates.push_back(make_gate_rz(a, 0.25));
                break;
            case 3:
                gates.push_back(make_gate_cnot(a, b));
                gates.push_back(make_gate_cnot(a, b));
                break;
            default:
                gates.push_back(make_gate_cnot(a, b));
                break;
        }
    }
    gates.resize(count, make_gate_h(0));
    return gates;
}

TranspilationParameter level(int optimization_level) {
    TranspilationParameter param;
    param.optimization_level = optimization_level;
    return param;
}

// Times the pass on a freshly built DAG of the gates each iteration; building it is not timed, and neither is
// freeing the last run's result, which stays the caller's.
void run_on_fresh_dags(benchmark::State& state, const std::vector<QGate>& gates, const OptimizationPass& pass,
                       const TranspilationParameter& param) {
    DAGQCircuit dag;
    for (auto _ : state) {
        state.PauseTiming();
        dag = DAGQCircuit();
        dag.append_gates(gates, false);
        dag.build();
        state.ResumeTiming();
        pass.run_on_dag(dag, param);
        benchmark::DoNotOptimize(dag.vertices.size());
    }
}

void BM_optimization_level1_million_gates(benchmark::State& state) {
    static const std::vector<QGate> gates = level1_mix(1000000);
    const OptimizationPass pass("post", 1);
    const TranspilationParameter param = level(1);
    run_on_fresh_dags(state, gates, pass, param);
}
BENCHMARK(BM_optimization_level1_million_gates)->Unit(benchmark::kMillisecond)->UseRealTime();

// Separate entangling blocks on moving qubit pairs, each closed off by a three-qubit gate.
std::vector<QGate> separate_blocks(std::size_t count) {
    std::vector<QGate> gates;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t a = i % 10;
        const std::size_t b = a + 1;
        gates.push_back(make_gate_h(a));
        gates.push_back(make_gate_cnot(a, b));
        gates.push_back(make_gate_rz(b, 0.001 * static_cast<double>(i + 1)));
        gates.push_back(make_gate_cnot(a, b));
        gates.push_back(make_gate_t(b));
        gates.push_back(QGateImplementation::implement(TOFFOLI, {a, b, b + 1}, {}, {}));
    }
    return gates;
}

void BM_optimization_level2_blocks(benchmark::State& state) {
    const std::vector<QGate> gates = separate_blocks(static_cast<std::size_t>(state.range(0)));
    const OptimizationPass pass("pre", 1);
    const TranspilationParameter param = level(2);
    run_on_fresh_dags(state, gates, pass, param);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// 999 blocks run on the calling thread, 1000 and more on four workers.
BENCHMARK(BM_optimization_level2_blocks)->Arg(999)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
