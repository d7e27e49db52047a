#pragma once

#include "Core/QuantumCircuit/QCircuit.h"
#include "Utils/TwoQubitDecomposer.h"

#include <Eigen/Dense>
#include <cstddef>
#include <vector>

namespace Zelqor3 {

enum DecompositionMode {
    qsd = 2,  ///< quantum Shannon decomposition down to one- and two-qubit unitaries
    csd = 3,  ///< cosine-sine steps down to uniformly controlled single-qubit gates
};

// Decomposes an n-qubit unitary into one- and two-qubit gates. One object serves one
// decomposition at a time; objects are cheap and share the process-wide two-qubit decomposer.
class QSDecomposition {
public:
    int mode = qsd;
    // When false the qubit list is reversed before use, making its first entry the most
    // significant bit of the matrix index.
    bool keep_qubit_order = false;
    const TwoQubitDecomposer* two_qubit_decomposer;

    QSDecomposition();

    // The circuit of matrix on qubits. In mode csd the result is exact up to a global phase only. A
    // matrix unitary only to the accepted 1e-6 is decomposed as its nearest unitary, so the circuit
    // is off by about the matrix's own defect.
    QCircuit decompose(const Eigen::MatrixXcd& matrix, const std::vector<std::size_t>& qubits, int mode,
                       bool keep_qubit_order);

    QCircuit _decompose(const Eigen::MatrixXcd& matrix, const std::vector<std::size_t>& qubits);

    // u = diag(u1, u2) * [[C, -S], [S, C]] * diag(v1h, v2h) with C = diag(cos theta),
    // S = diag(sin theta); the angles are appended to theta.
    void _cosine_sine_decomposition(const Eigen::MatrixXcd& u, Eigen::MatrixXcd& u1, Eigen::MatrixXcd& u2,
                                    std::vector<double>& theta, Eigen::MatrixXcd& v1h, Eigen::MatrixXcd& v2h);

    // The block-diagonal unitary diag(um_vec...) with the blocks selected by the highest qubits.
    QCircuit _demultiplex(const std::vector<Eigen::MatrixXcd>& um_vec, const std::vector<std::size_t>& qubits);
    QCircuit _qs_demultiplex(const std::vector<Eigen::MatrixXcd>& um_vec, const std::vector<std::size_t>& qubits);
    QCircuit _csd_demultiplex(const std::vector<Eigen::MatrixXcd>& um_vec, const std::vector<std::size_t>& qubits);
};

// Entry-wise |a_ij - b_ij| <= tol; false for different shapes or a non-finite entry.
bool matrix_approx_equal(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b, double tol);

}  // namespace Zelqor3
