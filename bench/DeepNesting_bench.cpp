// Programs and circuits nested many levels deep, and circuits with long control lists: every walk
// over them should cost time in proportion to the levels (or controls). The time per level grows
// somewhat with the depth, as a larger structure leaves the caches, but far from the factor of ten
// per step that a quadratic walk would show.
//
// Counter: s_per_level (or s_per_control), the time of one iteration divided by the depth (or
// the number of controls).

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "DeepNesting.h"

using namespace Zelqor3;
using deep_nesting::deep_circuit;
using deep_nesting::deep_plain;

namespace {

void per_level(benchmark::State& state, const char* name) {
    state.counters[name] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_deep_program_copy_and_destroy(benchmark::State& state) {
    const QProg prog = deep_plain(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        QProg copy(prog);
        benchmark::DoNotOptimize(copy.m_nodes.data());
    }
    per_level(state, "s_per_level");
}

void BM_deep_program_write(benchmark::State& state) {
    const QProg prog = deep_plain(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(prog.to_ulmorair(8));
    }
    per_level(state, "s_per_level");
}

void BM_deep_program_flatten(benchmark::State& state) {
    const QProg prog = deep_plain(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(prog.flatten());
    }
    per_level(state, "s_per_level");
}

void BM_deep_circuit_expand(benchmark::State& state) {
    const QCircuit circuit = deep_circuit(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(circuit.expanded_gates(false));
    }
    per_level(state, "s_per_level");
}

void BM_circuit_long_control_list(benchmark::State& state) {
    std::vector<std::size_t> controls(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < controls.size(); ++i) controls[i] = i + 1;
    for (auto _ : state) {
        QCircuit circuit;
        circuit.append_gate(make_gate_h(0));
        circuit.add_controls(controls);
        benchmark::DoNotOptimize(circuit.expanded_gates(false));
    }
    per_level(state, "s_per_control");
}

}  // namespace

BENCHMARK(BM_deep_program_copy_and_destroy)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_deep_program_write)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_deep_program_flatten)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_deep_circuit_expand)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_circuit_long_control_list)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
