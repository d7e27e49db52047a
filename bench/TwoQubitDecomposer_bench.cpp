/*
 * Times the two-qubit synthesis code on random 4x4 unitaries: full decomposition through the
 * shared decomposer on one and four threads, the Weyl decomposition alone, and the
 * complex-symmetric diagonalisation of U^T U. Each benchmark builds 64 fixed targets up front and
 * cycles through them, so the timed loop holds only the call.
 */
#include "Utils/TwoQubitDecomposer.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// The Q factor of a Householder QR of a matrix with independent standard normal real and imaginary
// parts is unitary; the same seed always gives the same list.
std::vector<Eigen::MatrixXcd> random_unitaries(int count, int dim, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal;
    std::vector<Eigen::MatrixXcd> out;
    for (int k = 0; k < count; ++k) {
        Eigen::MatrixXcd z(dim, dim);
        for (int i = 0; i < dim; ++i) {
            for (int j = 0; j < dim; ++j) {
                z(i, j) = {normal(gen), normal(gen)};
            }
        }
        out.push_back(Eigen::HouseholderQR<Eigen::MatrixXcd>(z).householderQ());
    }
    return out;
}

// Decompositions per second through the shared instance, as the translation passes use it.
void BM_two_qubit_decompose(benchmark::State& state) {
    // Seeding with the thread index gives each of the four threads its own targets while they all
    // share one decomposer.
    const std::vector<Eigen::MatrixXcd> targets = random_unitaries(64, 4, 1234 + state.thread_index());
    const Zelqor3::TwoQubitDecomposer& decomposer = Zelqor3::shared_two_qubit_decomposer();
    const std::vector<std::size_t> qubits{0, 1};
    std::size_t next = 0;
    for (auto _ : state) {
        Zelqor3::QCircuit circuit = decomposer.decompose(targets[next++ % targets.size()], qubits);
        benchmark::DoNotOptimize(circuit);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_two_qubit_decompose)->Threads(1)->Threads(4)->UseRealTime();

void BM_weyl_decomposition(benchmark::State& state) {
    const std::vector<Eigen::MatrixXcd> targets = random_unitaries(64, 4, 99);
    std::size_t next = 0;
    for (auto _ : state) {
        Zelqor3::WeylDecomposition w(targets[next++ % targets.size()], 1e-15);
        benchmark::DoNotOptimize(w.a);
    }
}
BENCHMARK(BM_weyl_decomposition);

}  // namespace

#include "Utils/SymmetricDiagonalisation.h"

namespace {

void BM_diagonalize_complex_symmetric(benchmark::State& state) {
    std::vector<Eigen::Matrix4cd> inputs;
    for (const Eigen::MatrixXcd& u : random_unitaries(64, 4, 5)) {
        // U^T U is complex symmetric, since its transpose is itself, and unitary, as a product of
        // unitaries.
        inputs.push_back(u.transpose() * u);
    }
    Eigen::Matrix4cd p;
    Eigen::Vector4cd d;
    std::size_t next = 0;
    int attempts = 0;
    for (auto _ : state) {
        attempts += Zelqor3::diagonalize_complex_symmetric(inputs[next++ % inputs.size()], p, d).attempts;
    }
    // kAvgIterations divides the summed attempts by the iteration count, so the counter reads
    // attempts per call.
    state.counters["attempts"] = benchmark::Counter(attempts, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_diagonalize_complex_symmetric);

}  // namespace
