// Builds a small quantum program and prints it as UlmoraIR, the text sent to the Tarnis service.
//
// The program prepares a GHZ state on three qubits, runs a controlled and inverted rotation block
// (a nested circuit), undoes the preparation with a daggered circuit, branches on a measurement
// and measures everything.

#include <iostream>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"

using namespace Zelqor3;

namespace {

QCircuit ghz(std::size_t qubits) {
    QCircuit circuit;
    circuit.append_gate(make_gate_h(0));
    for (std::size_t q = 1; q < qubits; ++q) {
        circuit.append_gate(make_gate_cnot(q - 1, q));
    }
    return circuit;
}

// Rotations on qubits 0 and 1 with an inner block of two more, controlled by qubit 3.
QCircuit rotation_block() {
    QCircuit inner;
    inner.append_gate(make_gate_ry(1, 0.25)).append_gate(make_gate_rphi(1, 1.0, -0.5));

    QCircuit block;
    block.append_gate(make_gate_rx(0, 1.5707963267948966)).append_circuit(inner);
    block.add_controls({3});
    block.append_gate(make_gate_u3(0, 0.1, 0.2, 0.3));
    return block;
}

QProg conditional_flip() {
    // if c[0] then X on qubit 2, else a phase on qubit 2
    QProg then_branch;
    then_branch.append_node(make_gate_x(2));
    QProg else_branch;
    else_branch.append_node(make_gate_p(2, -0.75));

    QProg branch;
    branch.m_kind = BRANCH;
    BranchExpr on_c0;
    on_c0.cbits = {0};
    BranchExpr otherwise;
    otherwise.is_else = true;
    branch.m_branch_data = BranchData{{on_c0, otherwise}, std::nullopt};
    branch.append_node(then_branch).append_node(else_branch);
    return branch;
}

}  // namespace

int main() {
    QProg prog;
    prog.append_node(ghz(3));
    // The rotation block is controlled by qubit 3 over its first two items and inverted as a whole.
    prog.append_node(rotation_block().dagger());
    prog.append_node(ghz(3).dagger());
    prog.append_node(QMeasure(0, 0));
    prog.append_node(conditional_flip());
    for (std::size_t q = 0; q < 4; ++q) {
        prog.append_node(QMeasure(q, q));
    }

    std::cout << "UlmoraIR of program " << prog.m_name << ":\n\n" << prog.to_ulmorair(8);
    return 0;
}
