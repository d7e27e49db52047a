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
    return Eigen::HouseholderQR<Eigen::MatrixXcd>(z).householderQ();
}

// Shannon decomposition of a random n-qubit unitary.
void BM_shannon_decomposition(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const Eigen::MatrixXcd u = random_unitary(1 << n, 17);
    std::vector<std::size_t> qubits(n);
    for (int i = 0; i < n; ++i) qubits[i] = i;
    for (auto _ : state) {
        Zelqor3::QSDecomposition d;
        Zelqor3::QCircuit c = d.decompose(u, qubits, Zelqor3::qsd, true);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_shannon_decomposition)->DenseRange(3, 7)->Unit(benchmark::kMillisecond);

void BM_cosine_sine_decomposition_only(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const Eigen::MatrixXcd u = random_unitary(1 << n, 18);
    std::vector<std::size_t> qubits(n);
    for (int i = 0; i < n; ++i) qubits[i] = i;
    for (auto _ : state) {
        Zelqor3::QSDecomposition d;
        Zelqor3::QCircuit c = d.decompose(u, qubits, Zelqor3::csd, true);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_cosine_sine_decomposition_only)->DenseRange(3, 7)->Unit(benchmark::kMillisecond);

} // namespace
