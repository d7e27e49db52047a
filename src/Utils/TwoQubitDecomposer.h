#pragma once

#include "Core/QuantumCircuit/QCircuit.h"
#include "Utils/WeylDecomposition.h"

#include <Eigen/Dense>
#include <Eigen/StdVector>
#include <array>
#include <complex>
#include <cstddef>
#include <vector>

namespace Zelqor3 {

// One-qubit factors around the CZ gates of a decomposition: positions 2w act on qubits[0] and
// 2w + 1 on qubits[1]; the pair at 2w, 2w + 1 comes before the w-th CZ, the last pair after the last.
using TwoQubitFactorList = std::vector<Eigen::Matrix2cd, Eigen::aligned_allocator<Eigen::Matrix2cd>>;

// Synthesises any two-qubit unitary with at most three CZ gates and U4 gates around them.
// Read-only after construction, so one instance serves every thread.
class TwoQubitDecomposer {
public:
    WeylDecomposition basis;
    std::array<Eigen::MatrixXcd, 19> precomputed;

    TwoQubitDecomposer();
    ~TwoQubitDecomposer();
    TwoQubitDecomposer(const TwoQubitDecomposer&) = delete;
    TwoQubitDecomposer& operator=(const TwoQubitDecomposer&) = delete;

    // The circuit of the 4x4 target on qubits[0] (low-order bit) and qubits[1] (high-order bit): its
    // unitary equals the target up to a global phase. A one-qubit factor that is, within 1e-12, a
    // multiple e^(i*t) * I of the identity is left out, and the phase e^(i*t) with it. The target's
    // global phase rides on the last factor (on qubits[1], after the last CZ). So the circuit carries
    // the target's global phase when no factor is left out (or only ones with t = 0); a last factor
    // left out takes the whole global phase with it (the identity target gives an empty circuit).
    // Throws std::invalid_argument for a target that is not 4x4 or a qubit list that does not
    // name two distinct qubits first.
    QCircuit decompose(const Eigen::MatrixXcd& target, const std::vector<std::size_t>& qubits) const;

    // Trace of the best approximation with 0, 1, 2 and 3 CZ gates.
    std::array<std::complex<double>, 4> traces(const WeylDecomposition& target) const;

    TwoQubitFactorList factors_for_0_uses(const WeylDecomposition& target) const;
    TwoQubitFactorList factors_for_1_use(const WeylDecomposition& target) const;
    TwoQubitFactorList factors_for_2_uses(const WeylDecomposition& target) const;
    TwoQubitFactorList factors_for_3_uses(const WeylDecomposition& target) const;

    void precompute();
};

// The process-wide decomposer, built by the first caller.
const TwoQubitDecomposer& shared_two_qubit_decomposer();

// Whether a and b are equal up to a global phase: |1 - |sum a_ij conj(b_ij)| / rows(a)| < tol.
// Throws std::invalid_argument when the shapes differ.
bool matrix_equal_up_to_phase(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b, double tol);

}  // namespace Zelqor3
