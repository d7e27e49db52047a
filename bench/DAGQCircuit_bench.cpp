/*
 * Times a full DAG round trip over one million generated gates and compares it with a plain copy
 * of the same gate vector as a baseline. The gates come from a fixed-seed generator and are cached
 * in function statics, so both benchmarks use identical input and no iteration pays for building
 * it.
 */
#include "Transpiler/DAG/DAGQCircuit.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"

namespace {

using namespace Zelqor3;

constexpr std::size_t kGates = 1000000;
constexpr std::size_t kQubits = 20;

// A fixed mix of one- and two-qubit gates (H, RZ, CNOT) on 20 qubits.
std::vector<QGate> gate_mix(std::size_t count) {
    std::vector<QGate> gates;
    gates.reserve(count);
    std::uint64_t state = 12345;
    auto next = [&] {
        // This is a 64-bit linear congruential step that wraps modulo 2^64. Returning only the
        // high bits avoids the weak low bits of such generators, and the fixed seed gives the same
        // mix on every run.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t a = next() % kQubits;
        switch (next() % 3) {
            case 0:
                gates.push_back(make_gate_h(a));
                break;
            case 1:
                // RZ angles cycle from 0 to 0.999 in steps of 0.001.
                gates.push_back(make_gate_rz(a, 0.001 * static_cast<double>(i % 1000)));
                break;
            default:
                // The target is offset from the control by 1 to 19, so it never equals the
                // control: a = 19 with an offset draw of 0 gives target 0.
                gates.push_back(make_gate_cnot(a, (a + 1 + next() % (kQubits - 1)) % kQubits));
                break;
        }
    }
    return gates;
}

const std::vector<QGate>& million_gates() {
    // The gate list is built on first use and then shared by both benchmarks and by the cached
    // circuit.
    static const std::vector<QGate> gates = gate_mix(kGates);
    return gates;
}

const QCircuit& million_gate_circuit() {
    static const QCircuit circuit = [] {
        QCircuit c;
        c.m_items.reserve(kGates);
        for (const QGate& g : million_gates()) c.append_gate(g);
        return c;
    }();
    return circuit;
}

// The DAG's whole round trip: circuit in, edges, circuit view out.
void BM_dag_from_circuit_build_get_circuit(benchmark::State& state) {
    const QCircuit& circuit = million_gate_circuit();
    for (auto _ : state) {
        DAGQCircuit dag;
        dag.from_circuit(circuit, false);
        dag.build();
        // DoNotOptimize on the data pointer keeps the circuit view from being optimised away.
        benchmark::DoNotOptimize(dag.get_circuit().m_items.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kGates));
}
BENCHMARK(BM_dag_from_circuit_build_get_circuit)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: one copy of the same gates.
void BM_copy_gate_list(benchmark::State& state) {
    const std::vector<QGate>& gates = million_gates();
    for (auto _ : state) {
        std::vector<QGate> copy = gates;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kGates));
}
BENCHMARK(BM_copy_gate_list)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
