/*
 * Measures the basic translation pass on three target gate bases, using random gate lists that are
 * built once and turned into a fresh DAG for each iteration. The run_translation helper is shared
 * by every case: it times only the pass itself and reports the output vertex count and the input
 * gate rate. The cases cover one million mixed gates per basis, the two sizes either side of a
 * gate-count limit, and ten thousand random two-qubit oracles.
 */
#include "Transpiler/Translation/BasicTranslationPass.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Transpiler/DefaultPasses.h"

namespace {

using namespace Zelqor3;

// Each inner list is one basis that is passed as basic_gates; benchmarks pick one by index 0, 1 or
// 2.
const std::vector<std::vector<int>>& bases() {
    static const std::vector<std::vector<int>> b = {{CZ, RZ, X1}, {CNOT, U3}, {CP, U3}};
    return b;
}

// Random one- and two-qubit gates of the common types on 20 qubits, seeded.
std::vector<QGate> random_gates(std::size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    // Cases 0 to 8 each pick one gate type and the value 9 falls to the default X, so each of the
    // ten types comes up about one time in ten.
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<std::size_t> qubit(0, 19);
    std::uniform_real_distribution<double> angle(-3.2, 3.2);
    std::vector<QGate> gates;
    gates.reserve(count);
    while (gates.size() < count) {
        const std::size_t a = qubit(gen);
        std::size_t b = qubit(gen);
        // Two-qubit gates need distinct qubits, so a clash moves b to the next qubit, wrapping at
        // 20: a = b = 19 gives b = 0. Single-qubit cases still draw b, which keeps the random
        // sequence the same for every gate kind.
        if (b == a) b = (a + 1) % 20;
        switch (kind(gen)) {
            case 0:
                gates.push_back(make_gate_h(a));
                break;
            case 1:
                gates.push_back(make_gate_rx(a, angle(gen)));
                break;
            case 2:
                gates.push_back(make_gate_ry(a, angle(gen)));
                break;
            case 3:
                gates.push_back(make_gate_rz(a, angle(gen)));
                break;
            case 4:
                gates.push_back(make_gate_u3(a, angle(gen), angle(gen), angle(gen)));
                break;
            case 5:
                gates.push_back(make_gate_t(a));
                break;
            case 6:
                gates.push_back(make_gate_cnot(a, b));
                break;
            case 7:
                gates.push_back(make_gate_cz(a, b));
                break;
            case 8:
                gates.push_back(QGateImplementation::implement(SWAP, {a, b}, {}, {}));
                break;
            default:
                gates.push_back(make_gate_x(a));
                break;
        }
    }
    return gates;
}

DAGQCircuit dag_of(const std::vector<QGate>& gates) {
    DAGQCircuit dag;
    dag.append_gates(gates, false);
    return dag;
}

void run_translation(benchmark::State& state, const std::vector<QGate>& gates, const std::vector<int>& basis) {
    TranspilationParameter param;
    param.basic_gates = basis;
    std::size_t out = 0;
    for (auto _ : state) {
        // Building the DAG from the gate list is left out of the timing, so only run_on_dag is
        // measured.
        state.PauseTiming();
        DAGQCircuit dag = dag_of(gates);
        state.ResumeTiming();
        default_translation_pass().run_on_dag(dag, param);
        // Only the last iteration's vertex count reaches the gates_out counter.
        out = dag.vertices.size();
        state.PauseTiming();
        { DAGQCircuit discard = std::move(dag); }
        state.ResumeTiming();
    }
    state.counters["gates_out"] = static_cast<double>(out);
    // Items are counted as input gates, so the reported rate is input gates per second, whatever
    // the output size.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(gates.size()));
}

// One million random gates into each basis (target: under one second each).
void BM_translate_million(benchmark::State& state) {
    // The static list is built once with seed 7 and shared by all three basis runs, so each basis
    // sees the same gates.
    static const std::vector<QGate> gates = random_gates(1000000, 7);
    run_translation(state, gates, bases()[static_cast<std::size_t>(state.range(0))]);
}
BENCHMARK(BM_translate_million)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Either side of the serial limit: 2000 gates on the calling thread, 2001 in ten chunks.
void BM_translate_threshold(benchmark::State& state) {
    const std::vector<QGate> gates = random_gates(static_cast<std::size_t>(state.range(0)), 11);
    run_translation(state, gates, bases()[0]);
}
BENCHMARK(BM_translate_threshold)->Arg(2000)->Arg(2001)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Ten thousand random two-qubit ORACLEs into {CZ, RZ, X1} (target: under 0.3 s).
void BM_translate_oracles(benchmark::State& state) {
    // The QR factor of a complex Gaussian matrix is unitary, which gives a random 4x4 two-qubit
    // oracle matrix for each gate.
    static const std::vector<QGate> gates = [] {
        std::mt19937 gen(3);
        std::normal_distribution<double> normal;
        std::vector<QGate> out;
        for (std::size_t i = 0; i < 10000; ++i) {
            Eigen::MatrixXcd z(4, 4);
            for (Eigen::Index k = 0; k < 16; ++k) z(k) = {normal(gen), normal(gen)};
            const std::size_t a = i % 20;
            // The second qubit is offset from the first by 1 to 7, so it never equals the first.
            // For example, i = 25 gives a = 5 and a second qubit of 10.
            out.push_back(make_gate_oracle({a, (a + 1 + i % 7) % 20},
                                           Eigen::MatrixXcd(Eigen::HouseholderQR<Eigen::MatrixXcd>(z).householderQ())));
        }
        return out;
    }();
    run_translation(state, gates, bases()[0]);
}
BENCHMARK(BM_translate_oracles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
