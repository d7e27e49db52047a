// Transpiles a small circuit for a chip on which it needs SWAP gates, through the default pass objects in
// their usual order, and checks that the result speaks the chip's language: basic gates only, and every
// two-qubit gate on coupled nodes.

#include <cstddef>
#include <exception>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Transpiler/DefaultPasses.h"

using namespace Zelqor3;

namespace {

bool coupled(const TopologyGraph& chip, std::size_t a, std::size_t b) {
    if (a >= chip.adjacency.size()) return false;
    for (int n : chip.adjacency[a]) {
        if (static_cast<std::size_t>(n) == b) return true;
    }
    return false;
}

int fail(const std::string& what) {
    std::cerr << "transpiler_consumer: " << what << "\n";
    return 1;
}

}  // namespace

int main() {
    if (!default_passes_built()) return fail("the default pass objects were not built at load");

    TranspilationParameter param;
    param.topology = make_topology({{0, 1}, {1, 2}, {2, 3}});  // a line of four nodes
    param.routing_heuristic = "decay";
    param.optimization_level = 1;
    param.basic_gates = {CZ, RZ, X1};

    // The Toffoli's three qubits interact pairwise, which no line can hold: routing has to add SWAPs.
    QCircuit circuit;
    circuit.append_gate(make_gate_h(0));
    circuit.append_gate(make_gate_x(2).control({0, 1}));
    circuit.append_gate(make_gate_cnot(0, 3));
    circuit.append_gate(make_gate_rz(3, 0.25));

    std::vector<QGate> gates;
    std::size_t swaps = 0;
    try {
        DAGQCircuit dag = default_init_pass().operate(circuit, param);
        default_layout_pass().run_on_dag(dag, param);
        default_routing_pass().run_on_dag(dag, param);
        for (const QGate& g : dag.get_gates()) swaps += g.gate_type() == SWAP;
        dag.build();  // routing leaves the DAG without edges; optimisation follows them
        default_post_optimization_pass().run_on_dag(dag, param);
        default_translation_pass().run_on_dag(dag, param);  // last: optimisation emits U4 gates
        gates = dag.get_gates();
    } catch (const std::exception& e) {
        return fail(std::string("transpiling failed: ") + e.what());
    }

    const std::set<int> basis(param.basic_gates.begin(), param.basic_gates.end());
    std::size_t two_qubit = 0;
    for (const QGate& g : gates) {
        if (basis.count(g.gate_type()) == 0) return fail("gate outside the basis: " + gate_type_name(g.gate_type()));
        const std::vector<std::size_t> qs = g.qubits();
        if (qs.size() == 2) {
            ++two_qubit;
            if (!coupled(param.topology, qs[0], qs[1])) return fail("a two-qubit gate on uncoupled nodes");
        }
    }
    if (swaps == 0) return fail("routing added no SWAP");
    std::cout << "transpiler_consumer: SWAP gates routed " << swaps << ", gates after translation " << gates.size()
              << ", CZ gates on coupled nodes " << two_qubit << "\n";
    return 0;
}
