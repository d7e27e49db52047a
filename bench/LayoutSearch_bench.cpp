/*
 * Measures, for each chip, how many line, ring and grid interaction graphs a LayoutSearch finds an
 * embedding for, counted by kind. The circuits are built once from CNOTs or CZs placed along the
 * edges of the graph wanted. The single iteration runs a fresh search for each circuit, and an
 * empty result counts as not embedded.
 */
#include "Transpiler/Layout/LayoutSearch.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Topologies.h"

namespace {

using namespace Zelqor3;

// Places an edge from q-1 to q for a line, and closed adds the edge from the last qubit back to 0
// to make a ring. With 4 qubits this gives CNOTs 0-1, 1-2 and 2-3, plus 3-0 when closed.
QCircuit chain(std::size_t qubits, bool closed) {
    QCircuit circuit;
    for (std::size_t q = 1; q < qubits; ++q) circuit.append_gate(make_gate_cnot(q - 1, q));
    if (closed) circuit.append_gate(make_gate_cnot(qubits - 1, 0));
    return circuit;
}

// Qubit r*cols + c sits at row r, column c, and each qubit gets a CZ to its right and lower
// neighbours where they exist; a 2x3 grid gives 4 horizontal plus 3 vertical, so 7 edges.
QCircuit grid_circuit(std::size_t rows, std::size_t cols) {
    QCircuit circuit;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            if (c + 1 < cols) circuit.append_gate(make_gate_cz(r * cols + c, r * cols + c + 1));
            if (r + 1 < rows) circuit.append_gate(make_gate_cz(r * cols + c, (r + 1) * cols + c));
        }
    }
    return circuit;
}

struct Chip {
    std::string name;
    TopologyGraph topology;
};

// The list is built once on first use. The benchmark argument indexes into it, so DenseRange(0, 6)
// covers all seven chips.
const std::vector<Chip>& chips() {
    static const std::vector<Chip> list{
        {"grid 4x5", transpiler_test::grid(4, 5)},           {"heavy-hex 19", transpiler_test::heavy_hex_lattice(3)},
        {"grid 7x7", transpiler_test::grid(7, 7)},           {"heavy-hex 57", transpiler_test::heavy_hex_lattice(5)},
        {"grid 10x10", transpiler_test::grid(10, 10)},       {"heavy-hex 115", transpiler_test::heavy_hex_lattice(7)},
        {"heavy-hex 127", transpiler_test::heavy_hex_127()},
    };
    return list;
}

// The share of interaction graphs that the layout pass's search embeds within its 2 ms budget. Argument: the
// chip. Interaction graphs: lines and rings of 4 to n qubits (step 4), and grids r x c with r, c from 2 to 6.
void BM_layout_share(benchmark::State& state) {
    const Chip& chip = chips()[static_cast<std::size_t>(state.range(0))];
    const std::size_t n = chip.topology.nodes.size();
    std::vector<std::pair<std::string, QCircuit>> circuits;
    for (std::size_t q = 4; q <= n; q += 4) {
        circuits.emplace_back("line", chain(q, false));
        circuits.emplace_back("ring", chain(q, true));
    }
    for (std::size_t r = 2; r <= 6; ++r) {
        // c starts at r, so each shape is tried once and never again in its transposed form;
        // shapes with more qubits than the chip has nodes are skipped.
        for (std::size_t c = r; c <= 6; ++c) {
            if (r * c <= n) circuits.emplace_back("grid", grid_circuit(r, c));
        }
    }
    std::map<std::string, std::pair<int, int>> found;  // kind -> (embedded, tried)
    for (auto _ : state) {
        // The map is cleared each iteration so the counters describe one pass over the circuits;
        // Iterations(1) below runs exactly one pass.
        found.clear();
        for (auto& [kind, circuit] : circuits) {
            LayoutSearch search(chip.topology, 1, false);
            const bool embedded = !search.run_on_circuit(circuit).empty();
            found[kind].first += embedded ? 1 : 0;
            found[kind].second += 1;
        }
    }
    state.SetLabel(chip.name);
    for (const auto& [kind, counts] : found) {
        state.counters[kind + "_embedded"] = counts.first;
        state.counters[kind + "_tried"] = counts.second;
    }
}
BENCHMARK(BM_layout_share)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
