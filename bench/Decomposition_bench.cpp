/*
 * Times matrix and gate decompositions. One group splits random n-qubit unitaries through the
 * Shannon and cosine-sine modes of QSDecomposition for 3 to 7 qubits. The other group passes
 * multi-controlled H and RZZ gates to decompose_gate for 3 to 10 qubits and reports how many gates
 * result.
 */
#include "Transpiler/Decomposition.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

Eigen::MatrixXcd random_unitary(int dim, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal;
    Eigen::MatrixXcd z(dim, dim);
    for (int i = 0; i < dim; ++i) {
        for (int j = 0; j < dim; ++j) {
            z(i, j) = {normal(gen), normal(gen)};
        }
    }
    // A complex Gaussian matrix has a unitary QR factor Q, and the fixed seed makes each benchmark
    // decompose the same matrix every run.
    return Eigen::HouseholderQR<Eigen::MatrixXcd>(z).householderQ();
}

// Shannon decomposition of a random n-qubit unitary.
void BM_shannon_decomposition(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // The matrix dimension is 2^n, so the range 3 to 7 gives sizes 8 to 128.
    const Eigen::MatrixXcd u = random_unitary(1 << n, 17);
    std::vector<std::size_t> qubits(n);
    for (int i = 0; i < n; ++i) qubits[i] = i;
    for (auto _ : state) {
        // A fresh decomposer for each iteration keeps state from one run out of the next.
        Zelqor3::QSDecomposition d;
        Zelqor3::QCircuit c = d.decompose(u, qubits, Zelqor3::qsd, true);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_shannon_decomposition)->DenseRange(3, 7)->Unit(benchmark::kMillisecond);

void BM_cosine_sine_decomposition_only(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Eigen::MatrixXcd u = random_unitary(1 << n, 18);
    std::vector<std::size_t> qubits(n);
    for (int i = 0; i < n; ++i) qubits[i] = i;
    for (auto _ : state) {
        Zelqor3::QSDecomposition d;
        // This uses the same input as the Shannon case but the csd mode, so the two results
        // compare the modes.
        Zelqor3::QCircuit c = d.decompose(u, qubits, Zelqor3::csd, true);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_cosine_sine_decomposition_only)->DenseRange(3, 7)->Unit(benchmark::kMillisecond);

}  // namespace

#include "Core/QuantumCircuit/GateFactory.h"
#include "Utils/GateDecomposition.h"

namespace {

// The range is half open, so range_of(1, 4) gives {1, 2, 3} and from >= to gives an empty list.
std::vector<std::size_t> range_of(std::size_t from, std::size_t to) {
    std::vector<std::size_t> out;
    for (std::size_t q = from; q < to; ++q) out.push_back(q);
    return out;
}

// H on qubit 0 controlled by qubits 1 .. n-1: the controlled-root ladders.
void BM_decompose_gate_controlled_h(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    // With controls on qubits 1 to n-1, the gate spans n qubits in all.
    const Zelqor3::QGate gate = Zelqor3::make_gate_h(0).control(range_of(1, n));
    std::size_t gates = 0;
    for (auto _ : state) {
        gates = Zelqor3::decompose_gate(gate).size();
        benchmark::DoNotOptimize(gates);
    }
    // The counter holds the gate count from the last iteration; every iteration decomposes the
    // same gate.
    state.counters["gates"] = static_cast<double>(gates);
}
BENCHMARK(BM_decompose_gate_controlled_h)->DenseRange(3, 10)->Unit(benchmark::kMillisecond);

// RZZ on qubits 0, 1 controlled by 2 .. n-1: the Shannon route over the whole matrix.
void BM_decompose_gate_controlled_rzz(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    // The RZZ angle is 0.4 with controls on qubits 2 to n-1, so n = 3 has a single control.
    const Zelqor3::QGate gate = Zelqor3::QGateImplementation::implement(Zelqor3::RZZ, {0, 1}, range_of(2, n), {0.4});
    std::size_t gates = 0;
    for (auto _ : state) {
        gates = Zelqor3::decompose_gate(gate).size();
        benchmark::DoNotOptimize(gates);
    }
    state.counters["gates"] = static_cast<double>(gates);
}
BENCHMARK(BM_decompose_gate_controlled_rzz)->DenseRange(3, 10)->Unit(benchmark::kMillisecond);

}  // namespace
