#include "Transpiler/Routing/SabreRoute.h"

#include <benchmark/benchmark.h>

#include <string>

#include "RoutingBenchCircuits.h"
#include "Topologies.h"
#include "Transpiler/Routing/RoutingPass.h"

namespace {

using namespace Zelqor3;

const std::vector<std::string> kHeuristics{"basic", "lookahead", "decay"};

// One emitting SABRE run from the identity layout (deterministic: the layout is given): the regression figure
// for the search itself. Arguments: chip (0: 127-node heavy hex with 100,000 CNOTs, 1: the 1081-node heavy-hex
// lattice with a depth-5 quantum-volume circuit), heuristic.
void BM_sabre_route_identity(benchmark::State& state) {
    const bool lattice = state.range(0) == 1;
    const TopologyGraph topology = lattice ? transpiler_test::heavy_hex_lattice(21) : transpiler_test::heavy_hex_127();
    const std::size_t qubits = topology.nodes.size();
    const auto gates =
        lattice ? routing_bench::quantum_volume(7, qubits, 5) : routing_bench::random_cnot_circuit(7, qubits, 100000);
    const auto in = routing_bench::sabre_inputs(gates, topology.nodes);
    const std::string heuristic = kHeuristics[static_cast<std::size_t>(state.range(1))];
    const RoutingPass pass("bench", 1);
    const StopFlag stop{0};
    std::size_t swaps = 0;
    std::size_t depth = 0;
    for (auto _ : state) {
        LayoutMap layout;
        for (std::size_t q = 0; q < qubits; ++q) layout[static_cast<int>(q)] = static_cast<int>(q);
        DAGQCircuit routed = sabre_route(pass, gates, in.gate_qubits, in.circuit_qubits, in.spare_ids, in.lists,
                                         in.pending, topology, layout, stop, heuristic, false);
        state.PauseTiming();
        const auto out = routed.get_gates();
        swaps = routing_bench::swap_count(out);
        depth = routing_bench::depth_of(out);
        state.ResumeTiming();
    }
    state.SetLabel(std::string(lattice ? "heavy-hex 1081, QV depth 5" : "heavy-hex 127, 100k CNOT") + ", " + heuristic);
    state.counters["swaps"] = static_cast<double>(swaps);
    state.counters["depth"] = static_cast<double>(depth);
    state.counters["input_depth"] = static_cast<double>(routing_bench::depth_of(gates));
}
BENCHMARK(BM_sabre_route_identity)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->Iterations(2);

// The layout-only run the trials make twice before they emit.
void BM_sabre_route_layout_only(benchmark::State& state) {
    const TopologyGraph topology = transpiler_test::heavy_hex_127();
    const auto gates = routing_bench::random_cnot_circuit(7, topology.nodes.size(), 100000);
    const auto in = routing_bench::sabre_inputs(gates, topology.nodes);
    const RoutingPass pass("bench", 1);
    const StopFlag stop{0};
    const std::string heuristic = kHeuristics[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        LayoutMap layout;
        for (std::size_t q = 0; q < topology.nodes.size(); ++q) layout[static_cast<int>(q)] = static_cast<int>(q);
        benchmark::DoNotOptimize(sabre_route(pass, gates, in.gate_qubits, in.circuit_qubits, in.spare_ids, in.lists,
                                             in.pending, topology, layout, stop, heuristic, true));
    }
    state.SetLabel("heavy-hex 127, 100k CNOT, " + heuristic);
}
// Argument: heuristic. Set against the emitting run above, the difference is the cost of writing the output.
BENCHMARK(BM_sabre_route_layout_only)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
