// Runs the transpiler's passes on a small circuit, in the usual order, for a chip topology and a basic-gate
// set given on the command line, and prints the circuit before and after as UlmoraIR with its gate count,
// SWAP count and depth.
//
//   transpile [basis] [topology]
//     basis:    cz_rz_x1 (default), cnot_u3, cnot_rx_ry_rz, cp_u3
//     topology: heavy_hex (default: one heavy hexagon of 12 qubits and a bridge to a short third row), grid (3x3)

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Transpiler/DefaultPasses.h"

using namespace Zelqor3;

namespace {

const std::map<std::string, std::vector<int>>& bases() {
    static const std::map<std::string, std::vector<int>> b = {{"cz_rz_x1", {CZ, RZ, X1}},
                                                              {"cnot_u3", {CNOT, U3}},
                                                              {"cnot_rx_ry_rz", {CNOT, RX, RY, RZ}},
                                                              {"cp_u3", {CP, U3}}};
    return b;
}

TopologyGraph topology_named(const std::string& name) {
    if (name == "grid") {
        std::vector<std::pair<int, int>> couplings;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                const int node = r * 3 + c;
                if (c + 1 < 3) couplings.emplace_back(node, node + 1);
                if (r + 1 < 3) couplings.emplace_back(node, node + 3);
            }
        }
        return make_topology(couplings);
    }
    // Two rows of five qubits joined by bridge qubits at both ends (one heavy hexagon), and a third row
    // hanging from the middle of the second by one more bridge.
    return make_topology({{0, 1},
                          {1, 2},
                          {2, 3},
                          {3, 4},
                          {0, 5},
                          {5, 7},
                          {4, 6},
                          {6, 11},
                          {7, 8},
                          {8, 9},
                          {9, 10},
                          {10, 11},
                          {9, 12},
                          {12, 13},
                          {13, 14}});
}

// A unitary for the example's ORACLE: exp(i H) of a fixed Hermitian H, through its eigen decomposition.
Eigen::MatrixXcd example_unitary() {
    Eigen::MatrixXcd h(4, 4);
    h << 1.0, std::complex<double>(0.2, 0.5), 0.3, 0.0, std::complex<double>(0.2, -0.5), -0.4, 0.1, 0.7, 0.3, 0.1, 0.6,
        std::complex<double>(0.0, 0.9), 0.0, 0.7, std::complex<double>(0.0, -0.9), -1.2;
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXcd> solver(h);
    Eigen::VectorXcd phases(4);
    for (int i = 0; i < 4; ++i) phases(i) = std::exp(std::complex<double>(0.0, solver.eigenvalues()(i)));
    return solver.eigenvectors() * phases.asDiagonal() * solver.eigenvectors().adjoint();
}

QCircuit example_circuit() {
    QCircuit circuit;
    circuit.append_gate(make_gate_h(0));
    circuit.append_gate(make_gate_cnot(0, 1));
    circuit.append_gate(make_gate_x(4).control({0, 1, 2}));
    circuit.append_gate(make_gate_oracle({2, 3}, example_unitary()));
    circuit.append_gate(make_gate_rz(3, 0.7).control({1, 4}));
    circuit.append_gate(make_gate_cz(4, 0));
    circuit.append_gate(make_gate_u3(2, 0.3, -1.1, 0.4));
    circuit.append_gate(make_gate_cnot(3, 0));
    return circuit;
}

struct Stats {
    std::size_t gates = 0;
    std::size_t swaps = 0;
    std::size_t depth = 0;
};

Stats stats_of(const std::vector<QGate>& gates) {
    Stats s;
    std::map<std::size_t, std::size_t> level;
    for (const QGate& g : gates) {
        if (g.gate_type() == BARRIER || g.gate_type() == Measure) continue;
        ++s.gates;
        if (g.gate_type() == SWAP) ++s.swaps;
        std::size_t top = 0;
        for (std::size_t q : g.qubits()) top = std::max(top, level[q]);
        for (std::size_t q : g.qubits()) level[q] = top + 1;
        s.depth = std::max(s.depth, top + 1);
    }
    return s;
}

void print(const std::string& title, const std::vector<QGate>& gates, const Stats& s) {
    QProg prog;
    for (const QGate& g : gates) prog.append_node(g);
    std::cout << "== " << title << ": " << s.gates << " gates, " << s.swaps << " SWAPs, depth " << s.depth << "\n"
              << prog.to_ulmorair(8) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string basis_name = argc > 1 ? argv[1] : "cz_rz_x1";
    const std::string topology_name = argc > 2 ? argv[2] : "heavy_hex";
    const auto basis = bases().find(basis_name);
    if (basis == bases().end() || (topology_name != "grid" && topology_name != "heavy_hex")) {
        std::cerr << "usage: transpile [cz_rz_x1|cnot_u3|cnot_rx_ry_rz|cp_u3] [heavy_hex|grid]\n";
        return 2;
    }

    TranspilationParameter param;
    param.topology = topology_named(topology_name);
    param.routing_heuristic = "decay";
    param.optimization_level = 1;
    param.basic_gates = basis->second;

    const QCircuit circuit = example_circuit();
    // The ORACLE is printed as the writer prints it; the rest is plain gates.
    print("input", circuit.expanded_gates(false), stats_of(circuit.expanded_gates(false)));

    try {
        DAGQCircuit dag = default_init_pass().operate(circuit, param);
        default_layout_pass().run_on_dag(dag, param);
        default_routing_pass().run_on_dag(dag, param);
        const Stats routed = stats_of(dag.get_gates());
        dag.build();
        default_pre_optimization_pass().run_on_dag(dag, param);
        default_translation_pass().run_on_dag(dag, param);
        const std::vector<QGate> out = dag.get_gates();
        Stats s = stats_of(out);
        s.swaps = routed.swaps;
        print("output (" + basis_name + " on " + topology_name + ", SWAPs counted after routing)", out, s);
    } catch (const std::exception& e) {
        std::cerr << "transpile failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
