#include "Transpiler/Routing/RoutingPass.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "RoutingBenchCircuits.h"
#include "Topologies.h"

namespace {

using namespace Zelqor3;

const std::vector<std::string> kHeuristics{"basic", "lookahead", "decay"};

// The whole routing pass without a layout (two trials racing, three SABRE runs each), wall time. Arguments:
// chip (0: 7x7 grid, 1: 127-node heavy hex), number of CNOTs, heuristic. The circuit uses every node.
// Times the routing pass on fresh DAGs of the gates; the SWAPs and depth of the last run are reported.
void route_and_report(benchmark::State& state, const TopologyGraph& topology, const std::vector<QGate>& gates,
                      const std::string& heuristic, const std::string& label) {
    TranspilationParameter param;
    param.topology = topology;
    param.routing_heuristic = heuristic;
    const RoutingPass pass("bench", 1);
    std::size_t swaps = 0;
    std::size_t depth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DAGQCircuit dag = routing_bench::dag_of(gates);
        state.ResumeTiming();
        pass.run_on_dag(dag, param);
        state.PauseTiming();
        const auto out = dag.get_gates();
        swaps = routing_bench::swap_count(out);
        depth = routing_bench::depth_of(out);
        state.ResumeTiming();
    }
    state.SetLabel(label + ", " + heuristic);
    state.counters["swaps"] = static_cast<double>(swaps);
    state.counters["depth"] = static_cast<double>(depth);
    state.counters["input_depth"] = static_cast<double>(routing_bench::depth_of(gates));
}

void BM_routing_pass(benchmark::State& state) {
    const bool heavy_hex = state.range(0) == 1;
    const TopologyGraph topology = heavy_hex ? transpiler_test::heavy_hex_127() : transpiler_test::grid(7, 7);
    const auto gates =
        routing_bench::random_cnot_circuit(11, topology.nodes.size(), static_cast<std::size_t>(state.range(1)));
    route_and_report(state, topology, gates, kHeuristics[static_cast<std::size_t>(state.range(2))],
                     heavy_hex ? "heavy-hex 127" : "grid 7x7");
}
BENCHMARK(BM_routing_pass)
    ->ArgsProduct({{0, 1}, {1000, 10000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The 1081-node heavy-hex lattice (distance 21) with a 1081-qubit quantum-volume-style circuit of depth 5.
void BM_routing_pass_quantum_volume(benchmark::State& state) {
    const TopologyGraph topology = transpiler_test::heavy_hex_lattice(21);
    const auto gates = routing_bench::quantum_volume(5, topology.nodes.size(), 5);
    route_and_report(state, topology, gates, kHeuristics[static_cast<std::size_t>(state.range(0))],
                     "heavy-hex 1081, QV depth 5");
}
BENCHMARK(BM_routing_pass_quantum_volume)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The path that only renames: a mapping set by hand with has_layout, on 127 qubits and 100k or 1M CNOTs.
void BM_routing_pass_translation_only(benchmark::State& state) {
    const std::size_t qubits = 127;
    const auto gates = routing_bench::random_cnot_circuit(13, qubits, static_cast<std::size_t>(state.range(0)));
    std::unordered_map<int, int> mapping;
    for (std::size_t q = 0; q < qubits; ++q) mapping[static_cast<int>(q)] = static_cast<int>(qubits - 1 - q);
    const RoutingPass pass("bench", 1);
    for (auto _ : state) {
        state.PauseTiming();
        DAGQCircuit dag = routing_bench::dag_of(gates);
        dag.qubit_mapping = mapping;
        dag.has_layout = true;
        state.ResumeTiming();
        pass.run_on_dag(dag, TranspilationParameter());
        benchmark::DoNotOptimize(dag.vertices.size());
    }
}
BENCHMARK(BM_routing_pass_translation_only)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
