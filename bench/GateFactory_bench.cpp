/*
 * Times the gate constructors with one call per iteration. Two gates are built from qubit indices
 * alone and two from one shared 2x2 matrix, which is set up outside the timed loop so only the
 * conversion is measured.
 */
#include <benchmark/benchmark.h>

#include <complex>

#include "Core/QuantumCircuit/GateFactory.h"

using namespace Zelqor3;

namespace {

Eigen::Matrix2cd sample_unitary() {
    const double c = 0.6, s = 0.8;
    Eigen::Matrix2cd m;
    m << std::polar(c, 0.3), -std::polar(s, -0.7), std::polar(s, 0.7), std::polar(c, -0.3);
    return m;
}

void bm_make_gate_h(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(make_gate_h(3));
    }
}
BENCHMARK(bm_make_gate_h);

void bm_make_gate_cnot(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(make_gate_cnot(0, 1));
    }
}
BENCHMARK(bm_make_gate_cnot);

void bm_make_gate_u4_from_matrix(benchmark::State& state) {
    const Eigen::Matrix2cd m = sample_unitary();
    for (auto _ : state) {
        benchmark::DoNotOptimize(make_gate_u4_from_matrix(0, m));
    }
}
BENCHMARK(bm_make_gate_u4_from_matrix);

void bm_make_gate_u3_from_matrix(benchmark::State& state) {
    const Eigen::Matrix2cd m = sample_unitary();
    for (auto _ : state) {
        benchmark::DoNotOptimize(make_gate_u3_from_matrix(0, m));
    }
}
BENCHMARK(bm_make_gate_u3_from_matrix);

}  // namespace
