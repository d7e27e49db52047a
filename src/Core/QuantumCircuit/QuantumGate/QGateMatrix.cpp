// The matrix members of QGate. Their failures are reported as coming from QGate.cpp, at the lines
// under which the framework has always reported them.
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

#include <string>

#include "Core/QuantumCircuit/ErrorLine.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"

namespace Zelqor3 {

namespace {

constexpr const char* gate_source = "QGate.cpp";
constexpr int line_not_expanded = 193;
constexpr int line_expanded = 267;

}  // namespace

// Unexpanded, the result is the gate's own matrix with no controls or dagger. Expanded, it is
// widened over the control and target qubits and then, for a daggered gate, replaced by its
// adjoint.
Eigen::MatrixXcd QGate::matrix(bool expanded) const {
    if (!expanded) return matrix_not_expanded();

    Eigen::MatrixXcd m =
        GateUnitaryMatrixUtils::get_multi_controlled_unitary(matrix_expanded(), m_control_qubits, m_target_qubits);
    if (m_dagger) m.adjointInPlace();
    return m;
}

Eigen::MatrixXcd QGate::matrix_expanded() const {
    const int type = m_gate_type;
    if (type == ORACLE) {
        // A two-qubit oracle whose targets ascend is used as stored; any other oracle is put in
        // order by get_unitary_matrix_order with no parameters.
        if (m_target_qubits.size() == 2 && m_target_qubits[0] < m_target_qubits[1]) return m_matrix;
        return get_unitary_matrix_order(*this, {});
    }
    // Types outside both ranges fall through to the error below.
    if ((type >= P0 && type <= S) || (type >= P && type <= TOFFOLI))
        return get_unitary_matrix_order(*this, m_parameters);

    throw_with_error_line(gate_source, line_expanded, "Zelqor3::QGate::matrix_expanded",
                          "QGate::matrix() error gate identifier.");
}

Eigen::MatrixXcd QGate::matrix_not_expanded() const {
    const int type = m_gate_type;
    switch (type) {
        case ORACLE:
            return m_matrix;
        case P:
        case RX:
        case RY:
        case RZ:
        case RPHI:
        case U1:
        case U2:
        case U3:
        case U4:
        case CU:
        case CP:
        case RYY:
        case RXX:
        case RZZ:
        case RZX:
            // Only these types pass their parameters on; the fixed types below are built with an
            // empty list.
            return get_unitary_matrix(type, m_parameters);
        default:
            break;
    }
    // MS carries an angle in some programs, but its matrix is the fixed one.
    if ((type >= P0 && type <= S) || (type >= P00 && type <= TOFFOLI)) return get_unitary_matrix(type, {});

    throw_with_error_line(gate_source, line_not_expanded, "Zelqor3::QGate::matrix_not_expanded",
                          "QGate::matrix() error gate identifier : " + std::to_string(type));
}

}  // namespace Zelqor3
