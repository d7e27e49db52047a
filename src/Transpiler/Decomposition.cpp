/*
 * Decomposes an n-qubit unitary recursively into gates. decompose validates and orders the input,
 * and _decompose ends the recursion at one and two qubits. Otherwise _decompose splits the matrix
 * by a cosine-sine decomposition into two block-diagonal factors around a multiplexed RY.
 * _demultiplex turns each block-diagonal factor into gates. In qsd mode it eigen-splits the factor
 * into two smaller unitaries around a multiplexed RZ. In csd mode it applies further cosine-sine
 * rounds down to uniformly controlled one-qubit gates. decompose stores mode and keep_qubit_order
 * on the object, and every recursive call reads them.
 */
#include "Transpiler/Decomposition.h"

#include "Core/QuantumCircuit/ErrorLine.h"
#include "Core/QuantumCircuit/GateFactory.h"
#include "Utils/UniformlyControlledGates.h"

#include <Eigen/Eigenvalues>
#include <Eigen/QR>
#include <Eigen/SVD>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <stdexcept>

namespace Zelqor3 {

namespace {

using cd = std::complex<double>;

// Tolerance of the unitarity checks at entry and on the demultiplexing factors.
constexpr double unitary_precision = 1e-6;

// An input already unitary to rounding is decomposed as given: projecting it would only move its
// circuit by rounding.
constexpr double rounding_defect = 1e-12;

bool is_square_unitary(const Eigen::MatrixXcd& m) { return m.rows() == m.cols() && m.isUnitary(unitary_precision); }

// e.g. 8 gives 3 and 6 gives 2; decompose rejects the latter by its power-of-two test.
int truncated_log2(Eigen::Index n) { return static_cast<int>(std::log2(static_cast<double>(n))); }

// The unitary factor of the polar decomposition: the unitary nearest to m.
Eigen::MatrixXcd nearest_unitary(const Eigen::MatrixXcd& m) {
    // From m = U S V^H, dropping S leaves the unitary nearest to m.
    const Eigen::BDCSVD<Eigen::MatrixXcd> svd(m, Eigen::ComputeThinU | Eigen::ComputeThinV);
    return svd.matrixU() * svd.matrixV().adjoint();
}

std::vector<std::size_t> without_last(const std::vector<std::size_t>& qubits) {
    // Drops the last qubit, the target of the multiplexed rotations; qubits must be non-empty.
    return std::vector<std::size_t>(qubits.begin(), qubits.end() - 1);
}

}  // namespace

bool matrix_approx_equal(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b, double tol) {
    // A NaN difference also fails the negated comparison below.
    if (!a.allFinite() || !b.allFinite() || a.rows() != b.rows() || a.cols() != b.cols()) {
        return false;
    }
    for (Eigen::Index j = 0; j < a.cols(); ++j) {
        for (Eigen::Index i = 0; i < a.rows(); ++i) {
            const cd diff = a(i, j) - b(i, j);
            if (!(std::hypot(diff.real(), diff.imag()) <= tol)) {
                return false;
            }
        }
    }
    return true;
}

QSDecomposition::QSDecomposition() : two_qubit_decomposer(&shared_two_qubit_decomposer()) {}

QCircuit QSDecomposition::decompose(const Eigen::MatrixXcd& matrix, const std::vector<std::size_t>& qubits, int mode,
                                    bool keep_qubit_order) {
    if (mode != qsd && mode != csd) {
        throw std::runtime_error("supports qsd or csd");
    }
    if (std::set<std::size_t>(qubits.begin(), qubits.end()).size() != qubits.size()) {
        throw std::runtime_error("input repeated qubits, need check");
    }
    // An empty matrix is no power of two; its logarithm is not taken.
    if (matrix.rows() == 0) {
        throw std::runtime_error("matrix dim need 2**qnum");
    }
    // The rows must be a power of two for this to be exact; the test two steps below checks that.
    const int qnum = truncated_log2(matrix.rows());
    if (qnum != static_cast<int>(qubits.size())) {
        throw std::runtime_error("matrix dim not matching qubits size");
    }
    if (std::pow(2.0, qnum) != static_cast<double>(matrix.rows())) {
        throw std::runtime_error("matrix dim need 2**qnum");
    }
    if (!is_square_unitary(matrix)) {
        throw std::runtime_error("is not a unitary matrix");
    }
    std::vector<std::size_t> ordered = qubits;
    if (!keep_qubit_order) {
        // The split is on the top index bit and its rotation targets qubits.back(), so the list's
        // last entry plays the most significant bit.
        std::reverse(ordered.begin(), ordered.end());
    }
    // Read by _demultiplex at every recursion level.
    this->mode = mode;
    this->keep_qubit_order = keep_qubit_order;
    // The steps below split the matrix into blocks whose defect from unitarity grows past what the
    // entry check allows, so an accepted input is first replaced by its nearest unitary; the circuit
    // then differs from the input by about the input's own defect.
    if (!matrix.isUnitary(rounding_defect)) {
        return _decompose(nearest_unitary(matrix), ordered);
    }
    return _decompose(matrix, ordered);
}

QCircuit QSDecomposition::_decompose(const Eigen::MatrixXcd& matrix, const std::vector<std::size_t>& qubits) {
    const Eigen::Index d = matrix.rows();
    // An empty matrix has no logarithm; it gets the circuit of a 1x1 one.
    QCircuit circuit(static_cast<std::size_t>(truncated_log2(std::max<Eigen::Index>(d, 1))));
    // A 1x1 unitary is a global phase, which the decomposition does not return.
    if (d < 2 || matrix_approx_equal(matrix, Eigen::MatrixXcd::Identity(d, d), 1e-7)) {
        return circuit;
    }
    if (d == 2) {
        circuit.append_gate(make_gate_u4_from_matrix(qubits[0], Eigen::Matrix2cd(matrix)));
        return circuit;
    }
    if (d == 4) {
        // Four-by-four blocks go to the shared two-qubit decomposer.
        circuit.append_circuit(two_qubit_decomposer->decompose(matrix, qubits));
        return circuit;
    }
    const Eigen::Index p = d / 2;
    // Off-diagonal blocks below 1e-8 mean the top bit is never flipped, so the matrix is already a
    // multiplexor and needs no cosine-sine step.
    const bool block_diagonal = matrix.bottomLeftCorner(p, p).cwiseAbs().maxCoeff() <= 1e-8 &&
                                matrix.topRightCorner(p, p).cwiseAbs().maxCoeff() <= 1e-8;
    if (block_diagonal) {
        return _demultiplex({matrix.topLeftCorner(p, p), matrix.bottomRightCorner(p, p)}, qubits);
    }
    Eigen::MatrixXcd u1, u2, v1h, v2h;
    std::vector<double> theta;
    _cosine_sine_decomposition(matrix, u1, u2, theta, v1h, v2h);
    std::vector<double> angles;
    angles.reserve(theta.size());
    for (double t : theta) {
        // RY(2t) has entries cos t and sin t, matching the [[C, -S], [S, C]] middle factor.
        angles.push_back(2 * t);
    }
    // Time order: diag(v1h, v2h) acts first and diag(u1, u2) last, the reverse of the product's
    // written order.
    circuit.append_circuit(_demultiplex({v1h, v2h}, qubits));
    circuit.append_circuit(multiplexed_ry(without_last(qubits), qubits.back(), angles));
    circuit.append_circuit(_demultiplex({u1, u2}, qubits));
    return circuit;
}

void QSDecomposition::_cosine_sine_decomposition(const Eigen::MatrixXcd& u, Eigen::MatrixXcd& u1, Eigen::MatrixXcd& u2,
                                                 std::vector<double>& theta, Eigen::MatrixXcd& v1h,
                                                 Eigen::MatrixXcd& v2h) {
    const Eigen::Index p = u.rows() / 2;
    const Eigen::MatrixXcd u00 = u.topLeftCorner(p, p);
    const Eigen::MatrixXcd u01 = u.topRightCorner(p, p);
    const Eigen::MatrixXcd u10 = u.bottomLeftCorner(p, p);
    const Eigen::MatrixXcd u11 = u.bottomRightCorner(p, p);

    // The cosines are the singular values of the top-left block.
    const Eigen::JacobiSVD<Eigen::MatrixXcd> svd(u00, Eigen::ComputeFullU | Eigen::ComputeFullV);
    // Reversed, so the cosines ascend.
    u1 = svd.matrixU().rowwise().reverse();
    // Reverses V's columns to match u1, so u00 = u1 * C * v1h with C ascending.
    const Eigen::MatrixXcd r_rev = svd.matrixV().rowwise().reverse();
    Eigen::MatrixXd c = Eigen::MatrixXd::Zero(p, p);
    for (Eigen::Index i = 0; i < p; ++i) {
        c(i, i) = svd.singularValues()(p - 1 - i);
    }
    v1h = r_rev.adjoint();

    // For a unitary u, u10 * r_rev equals u2 * S, so its QR yields u2 as Q and S, up to phases, as
    // R.
    const Eigen::MatrixXcd x = u10 * r_rev;
    const Eigen::HouseholderQR<Eigen::MatrixXcd> qr(x);
    u2 = qr.householderQ();
    Eigen::MatrixXcd r = qr.matrixQR().triangularView<Eigen::Upper>();
    // Only when R has a visible imaginary part, each diagonal entry is turned onto the positive
    // real axis and its u2 column takes the inverse phase; entries below 1e-11 in modulus keep
    // theirs.
    if (r.imag().cwiseAbs().maxCoeff() > 1e-12) {
        for (Eigen::Index i = 0; i < p; ++i) {
            const double z = std::hypot(r(i, i).real(), r(i, i).imag());
            if (z > 1e-11) {
                const cd e = std::conj(r(i, i)) / z;
                r(i, i) *= e;
                u2.col(i) /= e;
            }
        }
    }
    Eigen::MatrixXd s = r.real();
    for (Eigen::Index j = 0; j < p; ++j) {
        // Flips negative sines together with their u2 column, so every sine is non-negative.
        if (s(j, j) < 0) {
            s(j, j) = -s(j, j);
            u2.col(j) = -u2.col(j);
        }
    }

    // Each row of v2h comes from whichever of sine and cosine is larger, for accuracy.
    v2h = Eigen::MatrixXcd::Zero(p, p);
    const Eigen::MatrixXcd u1h_u01 = u1.adjoint() * u01;
    const Eigen::MatrixXcd u2h_u11 = u2.adjoint() * u11;
    for (Eigen::Index i = 0; i < p; ++i) {
        // e.g. near theta = pi/2 the cosine is tiny, and dividing by the sine avoids amplifying
        // rounding.
        if (s(i, i) > c(i, i)) {
            v2h.row(i) = -u1h_u01.row(i) / s(i, i);
        } else {
            v2h.row(i) = u2h_u11.row(i) / c(i, i);
        }
    }
    for (Eigen::Index j = 0; j < p; ++j) {
        // Both s and c are non-negative, so every theta lies in [0, pi/2].
        theta.push_back(std::atan2(s(j, j), c(j, j)));
    }

    Eigen::MatrixXcd rebuilt(2 * p, 2 * p);
    const Eigen::MatrixXcd cc = c.cast<cd>();
    const Eigen::MatrixXcd sc = s.cast<cd>();
    rebuilt.topLeftCorner(p, p) = u1 * cc * v1h;
    rebuilt.topRightCorner(p, p) = -u1 * sc * v2h;
    rebuilt.bottomLeftCorner(p, p) = u2 * sc * v1h;
    rebuilt.bottomRightCorner(p, p) = u2 * cc * v2h;
    // Rebuilds u from the factors and rejects any entry off by more than 0.01.
    if (!matrix_approx_equal(rebuilt, u, 0.01)) {
        throw_with_error_line(__FILE__, 433, "Zelqor3::QSDecomposition::_cosine_sine_decomposition", "csd fail!");
    }
}

QCircuit QSDecomposition::_demultiplex(const std::vector<Eigen::MatrixXcd>& um_vec,
                                       const std::vector<std::size_t>& qubits) {
    if (mode == qsd) {
        return _qs_demultiplex(um_vec, qubits);
    }
    if (mode == csd) {
        // Blocks wider than two, or an empty list, take another cosine-sine round; an empty list
        // then throws there.
        if (um_vec.empty() || um_vec.front().rows() != 2) {
            return _csd_demultiplex(um_vec, qubits);
        }
        // Two-by-two blocks are one-qubit unitaries on qubits.front(), selected by all the other
        // qubits.
        return uc_decomposition(std::vector<std::size_t>(qubits.begin() + 1, qubits.end()), qubits.front(), um_vec,
                                false);
    }
    throw_with_error_line(__FILE__, 459, "Zelqor3::QSDecomposition::_demultiplex",
                          "QSDecomposition DecompositionMode error.");
}

QCircuit QSDecomposition::_qs_demultiplex(const std::vector<Eigen::MatrixXcd>& um_vec,
                                          const std::vector<std::size_t>& qubits) {
    if (um_vec.size() != 2) {
        throw std::runtime_error("um_vec size != 2 ");
    }
    const Eigen::MatrixXcd& u1 = um_vec[0];
    const Eigen::MatrixXcd& u2 = um_vec[1];
    // With x = V D^2 V^H and W = D V^H u2, it follows that u1 = V D W and u2 = V conj(D) W.
    const Eigen::MatrixXcd x = u1 * u2.adjoint();

    Eigen::VectorXcd lambda;
    Eigen::MatrixXcd v;
    // Exact equality picks the Hermitian solver; any other x uses the Schur form, whose diagonal
    // holds the eigenvalues of this normal matrix.
    if (x == x.adjoint()) {
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXcd> solver(x, Eigen::ComputeEigenvectors);
        lambda = solver.eigenvalues().cast<cd>();
        v = solver.eigenvectors();
    } else {
        // The Schur vectors are unitary by construction, even where eigenvalues nearly coincide.
        const Eigen::ComplexSchur<Eigen::MatrixXcd> schur(x, true);
        lambda = schur.matrixT().diagonal();
        v = schur.matrixU();
    }
    Eigen::VectorXcd d(lambda.size());
    for (Eigen::Index i = 0; i < lambda.size(); ++i) {
        // Each eigenvalue of the unitary x has modulus one, so each root does too.
        d(i) = std::sqrt(lambda(i));
    }
    // Projects V onto the nearest unitary when the solver's vectors fail the check, after printing
    // a notice.
    if (!is_square_unitary(v)) {
        std::cout << "need closest unitary\n";
        const Eigen::JacobiSVD<Eigen::MatrixXcd> svd(v, Eigen::ComputeThinU | Eigen::ComputeThinV);
        v = svd.matrixU() * svd.matrixV().adjoint();
    }
    const Eigen::MatrixXcd w = d.asDiagonal() * v.adjoint() * u2;
    // Accepts the split only if both factors are unitary and both blocks rebuild to 0.01.
    const bool correct = is_square_unitary(v) && is_square_unitary(w) &&
                         matrix_approx_equal(u1, v * d.asDiagonal() * w, 0.01) &&
                         matrix_approx_equal(u2, v * d.conjugate().asDiagonal() * w, 0.01);
    if (!correct) {
        throw_with_error_line(__FILE__, 560, "Zelqor3::QSDecomposition::_qs_demultiplex",
                              "Demultiplexing of unitary not correct!");
    }

    const std::vector<std::size_t> sub = without_last(qubits);
    std::vector<double> alpha(static_cast<std::size_t>(d.size()));
    for (Eigen::Index i = 0; i < d.size(); ++i) {
        // With RZ(a) = diag(e^{-ia/2}, e^{ia/2}), a = -2 arg d gives diag(d, conj d) across the
        // last qubit.
        alpha[static_cast<std::size_t>(i)] = -2.0 * std::atan2(d(i).imag(), d(i).real());
    }
    QCircuit out;
    // W acts first and V last, matching u = V D W read right to left.
    out.append_circuit(_decompose(w, sub));
    out.append_circuit(multiplexed_rz(sub, qubits.back(), alpha));
    out.append_circuit(_decompose(v, sub));
    return out;
}

QCircuit QSDecomposition::_csd_demultiplex(const std::vector<Eigen::MatrixXcd>& um_vec,
                                           const std::vector<std::size_t>& qubits) {
    if (um_vec.empty()) {
        throw std::runtime_error("um_vec is empty");
    }
    std::vector<Eigen::MatrixXcd> vs, us;
    std::vector<double> angles;
    for (const Eigen::MatrixXcd& m : um_vec) {
        Eigen::MatrixXcd u1, u2, v1h, v2h;
        std::vector<double> theta;
        _cosine_sine_decomposition(m, u1, u2, theta, v1h, v2h);
        vs.push_back(v1h);
        vs.push_back(v2h);
        us.push_back(u1);
        us.push_back(u2);
        for (double t : theta) {
            angles.push_back(2 * t);
        }
    }
    const std::size_t n = qubits.size();
    // With k = log2(vs.size()), the last k qubits already select blocks; e.g. two input blocks
    // give four vs, so k = 2 and the target is qubits[n-2].
    const std::size_t target =
        qubits[n - static_cast<std::size_t>(truncated_log2(static_cast<Eigen::Index>(vs.size())))];
    std::vector<std::size_t> controls = qubits;
    // Every other qubit controls the rotation.
    controls.erase(std::find(controls.begin(), controls.end(), target));

    QCircuit out;
    // Recurses on the doubled block lists, one bit lower each round.
    out.append_circuit(_demultiplex(vs, qubits));
    out.append_circuit(multiplexed_ry(controls, target, angles));
    out.append_circuit(_demultiplex(us, qubits));
    return out;
}

}  // namespace Zelqor3
