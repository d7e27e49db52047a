// Cost of evaluating gate unitaries, as the transpiler and the decomposition do per gate.
#include <benchmark/benchmark.h>

#include <vector>

#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

using namespace Zelqor3;

static void one_angle_type_matrix(benchmark::State& state) {
    const std::vector<double> angles{0.3};
    for (auto _ : state) benchmark::DoNotOptimize(get_unitary_matrix(RX, angles));
}
BENCHMARK(one_angle_type_matrix);

static void cu_in_reversed_order(benchmark::State& state) {
    const QGate gate = QGateImplementation::implement(CU, {1, 4}, {}, {0.1, 0.2, 0.3, 0.4});
    for (auto _ : state) benchmark::DoNotOptimize(gate.matrix(true));
}
BENCHMARK(cu_in_reversed_order);

static void toffoli_in_ascending_order(benchmark::State& state) {
    const QGate gate = QGateImplementation::implement(TOFFOLI, {0, 1, 2}, {}, {});
    for (auto _ : state) benchmark::DoNotOptimize(gate.matrix(true));
}
BENCHMARK(toffoli_in_ascending_order);

// An RX gate with a growing number of controls: the expanded matrix is dense, 4^(c+1) entries.
static void controlled_rx(benchmark::State& state) {
    std::vector<std::size_t> controls;
    for (std::size_t q = 1; q <= static_cast<std::size_t>(state.range(0)); ++q) controls.push_back(q);
    QGate gate = QGateImplementation::implement(RX, {0}, controls, {0.7});
    gate.set_dagger(true);
    for (auto _ : state) benchmark::DoNotOptimize(gate.matrix(true));
}
BENCHMARK(controlled_rx)->Arg(1)->Arg(3)->Arg(6)->Arg(9);
