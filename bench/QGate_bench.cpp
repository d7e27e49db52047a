/*
 * Times copying and moving gates and generating unique names. One gate has controls and a
 * parameter, and the other is an ORACLE carrying a 4x4 matrix; names are generated on one and on
 * four threads.
 */
#include <benchmark/benchmark.h>

#include <utility>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/ObjectNames.h"

using namespace Zelqor3;

namespace {

// Gates are copied wherever containers hold them; moves must not allocate.
void bm_copy_rx_gate(benchmark::State& state) {
    const QGate gate = QGateImplementation::implement(RX, {2}, {0, 1}, {0.5});
    for (auto _ : state) {
        QGate copy(gate);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(bm_copy_rx_gate);

void bm_copy_oracle_4x4(benchmark::State& state) {
    const QGate gate = make_gate_oracle({0, 1}, Eigen::MatrixXcd::Identity(4, 4));
    for (auto _ : state) {
        QGate copy(gate);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(bm_copy_oracle_4x4);

void bm_move_oracle_back_and_forth(benchmark::State& state) {
    // Each iteration moves a into b and then back, so a holds the gate again at the end and every
    // iteration starts from the same state.
    QGate a = make_gate_oracle({0, 1}, Eigen::MatrixXcd::Identity(4, 4));
    for (auto _ : state) {
        QGate b(std::move(a));
        a = std::move(b);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(bm_move_oracle_back_and_forth);

void bm_make_unique_name(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(make_unique_name("QCircuitBench"));
    }
}
BENCHMARK(bm_make_unique_name)->Threads(1)->Threads(4);

}  // namespace
