/*
 * Times the default init pass on a DAG holding one multi-controlled X, multi-controlled RZ or
 * ORACLE gate, and reports how many vertices the pass leaves. run_init builds each DAG inside the
 * timed loop, so appending the gate and destroying the DAG are timed along with the pass. The last
 * benchmark calls decompose_multi_controlled_x directly, so it has no DAG work.
 */
#include "Transpiler/Init/InitPass.h"

#include <benchmark/benchmark.h>

#include <numeric>
#include <random>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Transpiler/DefaultPasses.h"
#include "Transpiler/Init/MultiControlledSU2.h"

namespace {

using namespace Zelqor3;

// The DAG is created and destroyed inside the timed loop, so that cost counts toward each
// iteration. gates_out holds the vertex count from the last iteration only.
void run_init(benchmark::State& state, const QGate& gate) {
    std::size_t out = 0;
    for (auto _ : state) {
        DAGQCircuit dag;
        dag.append_gate(gate);
        default_init_pass().run_on_dag(dag, TranspilationParameter());
        out = dag.vertices.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["gates_out"] = static_cast<double>(out);
}

// Gives control qubits 1 through count, which leaves qubit 0 free for the target; for example, a
// count of 3 gives {1, 2, 3}.
std::vector<std::size_t> controls(std::int64_t count) {
    std::vector<std::size_t> c(static_cast<std::size_t>(count));
    std::iota(c.begin(), c.end(), std::size_t{1});
    return c;
}

// A multi-controlled X with 3 to 40 controls (target: 40 controls under 10 ms).
void BM_init_multi_controlled_x(benchmark::State& state) {
    run_init(state, make_gate_x(0).control(controls(state.range(0))));
}
BENCHMARK(BM_init_multi_controlled_x)
    ->DenseRange(3, 6)
    ->Arg(10)
    ->Arg(20)
    ->Arg(30)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond);

void BM_init_multi_controlled_rz(benchmark::State& state) {
    run_init(state, make_gate_rz(0, 0.37).control(controls(state.range(0))));
}
BENCHMARK(BM_init_multi_controlled_rz)
    ->DenseRange(3, 6)
    ->Arg(10)
    ->Arg(20)
    ->Arg(30)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond);

// A random ORACLE on 3 to 6 qubits through the Shannon decomposition.
void BM_init_oracle(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    std::mt19937 gen(5);
    std::normal_distribution<double> normal;
    // dim is 2^n, for example 8 for 3 qubits. The matrix passed on is the Q factor of a QR of
    // seeded complex Gaussian entries, so it is unitary and the same on every run.
    const Eigen::Index dim = Eigen::Index(1) << n;
    Eigen::MatrixXcd z(dim, dim);
    for (Eigen::Index k = 0; k < z.size(); ++k) z(k) = {normal(gen), normal(gen)};
    std::vector<std::size_t> qubits(n);
    std::iota(qubits.begin(), qubits.end(), std::size_t{0});
    run_init(state,
             make_gate_oracle(qubits, Eigen::MatrixXcd(Eigen::HouseholderQR<Eigen::MatrixXcd>(z).householderQ())));
}
BENCHMARK(BM_init_oracle)->DenseRange(3, 6)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The decomposition alone, without the DAG splice, for comparison with the pass.
void BM_decompose_multi_controlled_x(benchmark::State& state) {
    // The controls and the gate are built once outside the loop, so only the decomposition call
    // and the size of its result are timed.
    const std::vector<std::size_t> c = controls(state.range(0));
    const QGate x = make_gate_x(0).control(c);
    std::size_t out = 0;
    for (auto _ : state) {
        out = decompose_multi_controlled_x(x, c, 0).size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["gates_out"] = static_cast<double>(out);
}
BENCHMARK(BM_decompose_multi_controlled_x)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
