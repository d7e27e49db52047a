/*
 * Builds circuits for uniformly controlled gates, where each basis state of the controls selects
 * its own single-qubit operation on a target. Multiplexed RY and RZ share one Gray-code ladder:
 * uc_angle_transform turns the per-state angles into ladder angles, and gray_code_table picks the
 * control of each CNOT. For general 2x2 unitaries, uc_single_qubit_gates first rewrites the list
 * into ladder gates plus a left-over diagonal. uc_decomposition then lays the ladder out and hands
 * the diagonal to diagonal_decomposition, which peels it into multiplexed RZ circuits one qubit at
 * a time.
 */
#include "Utils/UniformlyControlledGates.h"

#include "Core/QuantumCircuit/ErrorLine.h"
#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/MathConstants.h"

#include <omp.h>
#include <Eigen/Eigenvalues>
#include <algorithm>
#include <bitset>
#include <cmath>
#include <stdexcept>

namespace Zelqor3 {

namespace {

using cd = std::complex<double>;

// Rotations whose angle magnitude is at or below this are left out; the CNOTs around them are
// still emitted, so the ladder keeps its shape.
constexpr double rotation_threshold = 1e-10;

// Below these sizes starting the thread team costs more than the loop itself (the Shannon
// decomposition builds thousands of small multiplexors); the loops give the same values either way.
constexpr int parallel_min_angles = 256;
constexpr int parallel_min_table = 1 << 16;

// Phase of z in [-pi, pi] through atan2; a zero z gives 0.
double arg(const cd& z) { return std::atan2(z.imag(), z.real()); }

// Floor of log2(n) computed through a double, e.g. 6 gives 2; every caller rejects n == 0 first,
// for which log2 gives minus infinity.
int truncated_log2(std::size_t n) { return static_cast<int>(std::log2(static_cast<double>(n))); }

// Index of the highest set bit, e.g. 4 gives 2; 0 and 1 both give 0. It is applied to the XOR of
// neighbouring Gray codes, which is a single power of two.
int bit_position(unsigned value) {
    int position = 0;
    while (value > 1) {
        value >>= 1;
        ++position;
    }
    return position;
}

// Shared by the RY and RZ forms; make_rotation builds the rotation gate of the target.
template <typename MakeRotation>
QCircuit multiplexed_rotation(const std::vector<std::size_t>& controls, std::size_t target,
                              const std::vector<double>& angles, MakeRotation make_rotation) {
    // More than 30 controls would overflow the shift below. With c controls exactly 2^c angles are
    // required; without controls any non-empty list passes and only angles[0] is read.
    QCircuit out;
    if (controls.size() > 30 || angles.empty() ||
        (!controls.empty() && angles.size() != (std::size_t(1) << controls.size()))) {
        throw std::runtime_error("multiplexed rotation needs one angle per control state");
    }
    // A NaN would pass the threshold test below unnoticed and leave its control state unrotated. The
    // angle is the caller's input, not a failure of the decomposition: no error line.
    for (double a : angles) {
        if (!std::isfinite(a)) {
            throw std::runtime_error("rotation angle is not finite");
        }
    }
    if (controls.empty()) {
        if (std::abs(angles[0]) > rotation_threshold) {
            out.append_gate(make_rotation(target, angles[0]));
        }
        return out;
    }
    const int c = static_cast<int>(controls.size());
    const int n = 1 << c;
    // theta holds the angle of each rotation in the Gray-code order in which the CNOTs visit the
    // control states.
    const std::vector<double> theta = uc_angle_transform(angles);
    const std::vector<int> gray = gray_code_table(c);
    // control_index[i] is the bit that differs between Gray codes i and i + 1, wrapping from the
    // last back to the first, and picks the control of the i-th CNOT. For c = 2 the codes are 0,
    // 1, 3, 2, the XORs 1, 2, 1, 2, and the controls 0, 1, 0, 1; over the full cycle every control
    // is used an even number of times.
    std::vector<int> control_index(n);
    const int threads = omp_get_max_threads();
#pragma omp parallel for schedule(static) num_threads(threads) if (n >= parallel_min_table)
    for (int i = 0; i < n; ++i) {
        control_index[i] = bit_position(static_cast<unsigned>(gray[i] ^ gray[(i + 1) % n]));
    }
    // Each state adds an optional rotation followed by a CNOT, so the circuit holds exactly 2^c
    // CNOTs however many angles vanish.
    for (int i = 0; i < n; ++i) {
        if (std::abs(theta[i]) > rotation_threshold) {
            out.append_gate(make_rotation(target, theta[i]));
        }
        out.append_gate(make_gate_cnot(controls[control_index[i]], target));
    }
    return out;
}

// Accepts only 2x2 matrices that are unitary to within 1e-6.
bool is_unitary_2x2(const Eigen::MatrixXcd& m) { return m.rows() == 2 && m.cols() == 2 && m.isUnitary(1e-6); }

}  // namespace

// H = [[1, 1], [1, -1]] / sqrt(2); sqrt(2) * 0.5 equals 1 / sqrt(2).
Eigen::Matrix2cd hadamard_matrix() {
    Eigen::Matrix2cd h;
    h << 1.0, 1.0, 1.0, -1.0;
    return h * (std::sqrt(2.0) * 0.5);
}

Eigen::Matrix2cd phase_rotation_matrix(double theta) {
    Eigen::Matrix2cd m = Eigen::Matrix2cd::Zero();
    m(0, 0) = std::exp(cd(0.0, theta / 2.0));
    m(1, 1) = std::exp(cd(0.0, -theta / 2.0));
    return m;
}

// The do-while yields "0" for 0. Digits are collected least significant first and then reversed,
// e.g. 6 collects "011" and returns "110".
std::string int_to_bit_string(int value) {
    std::string digits;
    do {
        const int r = value % 2;
        value /= 2;
        digits += std::to_string(r);
    } while (value != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// k is limited to 0..30 so that 1 << k fits in an int; k = 2 gives 0, 1, 3, 2.
std::vector<int> gray_code_table(int k) {
    if (k < 0 || k > 30) {
        throw std::runtime_error("gray code table supports 0 to 30 bits");
    }
    const int n = 1 << k;
    std::vector<int> table(n);
    const int threads = omp_get_max_threads();
#pragma omp parallel for schedule(static) num_threads(threads) if (n >= parallel_min_table)
    for (int i = 0; i < n; ++i) {
        table[i] = i ^ (i >> 1);
    }
    return table;
}

// theta_i = (1/2^k) * sum_j (-1)^popcount(j & g_i) * angles[j], with g_i the Gray code of i and k
// = floor(log2 n). For two angles, theta_0 = (a0 + a1)/2 and theta_1 = (a0 - a1)/2. The double
// loop costs n^2 terms.
std::vector<double> uc_angle_transform(std::vector<double> angles) {
    const int n = static_cast<int>(angles.size());
    std::vector<double> theta(angles.size(), 0.0);
    if (n == 0) {
        return theta;
    }
    // For a length that is not a power of two, the divisor is the largest power of two below it.
    const int k = truncated_log2(angles.size());
    const double divisor = static_cast<double>(1 << k);
    const int threads = omp_get_max_threads();
    // Each theta_i is summed whole by one thread, in ascending j, so the result does not depend on
    // the number of threads.
#pragma omp parallel for schedule(static) num_threads(threads) if (n >= parallel_min_angles)
    for (int i = 0; i < n; ++i) {
        const unsigned gray = static_cast<unsigned>(i ^ (i >> 1));
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            const bool odd = std::bitset<32>(static_cast<unsigned>(j) & gray).count() % 2 != 0;
            sum += odd ? -angles[j] : angles[j];
        }
        theta[i] = sum / divisor;
    }
    return theta;
}

QCircuit multiplexed_ry(std::vector<std::size_t> controls, std::size_t target, std::vector<double> angles) {
    return multiplexed_rotation(controls, target, angles, [](std::size_t q, double a) { return make_gate_ry(q, a); });
}

QCircuit multiplexed_rz(std::vector<std::size_t> controls, std::size_t target, std::vector<double> angles) {
    return multiplexed_rotation(controls, target, angles, [](std::size_t q, double a) { return make_gate_rz(q, a); });
}

// Works in place on a copy of matrices, level by level, pairing entries of each block's halves.
// Each pair (a, b) is replaced by two new gates, and the diagonal phases r left over are passed
// either to the next block's pair or into diag. An empty list yields an empty diag and no gates.
void uc_single_qubit_gates(const std::vector<Eigen::MatrixXcd>& matrices, std::vector<Eigen::MatrixXcd>& gates,
                           Eigen::VectorXcd& diag) {
    gates = matrices;
    if (matrices.empty()) {
        diag.resize(0);
        return;
    }
    const int levels = truncated_log2(matrices.size());
    // diag has twice as many entries as matrices, one per basis state of the target together with
    // the controls; the ones are the neutral start for the phase products below.
    diag = Eigen::VectorXcd::Ones(static_cast<Eigen::Index>(std::pow(2.0, levels + 1)));
    const Eigen::Matrix2cd p = phase_rotation_matrix(pi / 2);
    Eigen::ComplexEigenSolver<Eigen::Matrix2cd> solver;
    for (int s = 0; s < levels; ++s) {
        const int blocks = 1 << s;
        for (int u = 0; u < blocks; ++u) {
            const int len = 1 << (levels - s);
            const int half = len / 2;
            // At level s the list is cut into 2^s blocks of len entries; entry i of a block's
            // first half is paired with entry i of its second half.
            const int shift = u * len;
            for (int i = 0; i < half; ++i) {
                const Eigen::Matrix2cd a = gates[shift + i];
                const Eigen::Matrix2cd b = gates[shift + half + i];
                // x = a * b^H, scaled by the square root of its determinant; r is a diagonal of
                // phases built from det(x) and x(0,0), and r * x * r is then diagonalised.
                const Eigen::Matrix2cd x = a * b.adjoint();
                const cd delta = x.partialPivLu().determinant();
                const cd x11 = x(0, 0) / std::sqrt(delta);
                const double phi = arg(delta);
                const cd r1 = std::exp(cd(0.0, 0.5 * (pi / 2 - 0.5 * phi - arg(x11))));
                const cd r2 = std::exp(cd(0.0, 0.5 * ((pi / 2 - 0.5 * phi) + arg(x11) + pi)));
                Eigen::Matrix2cd r = Eigen::Matrix2cd::Zero();
                r(0, 0) = r1;
                r(1, 1) = r2;

                solver.compute(r * x * r, true);
                Eigen::Vector2cd d = solver.eigenvalues();
                Eigen::Matrix2cd v = solver.eigenvectors();
                // Put the eigenvalue +i first, so the halves pair with the fixed phase rotation. The
                // eigenvalues are +-i only up to the blocks' own defect from unitarity, so they are
                // told apart by their sign, not by a distance to -i finer than that defect.
                if (d(0).imag() < d(1).imag()) {
                    std::swap(d(0), d(1));
                    v.col(0).swap(v.col(1));
                }
                Eigen::Matrix2cd root = Eigen::Matrix2cd::Zero();
                root(0, 0) = std::sqrt(d(0));
                root(1, 1) = std::sqrt(d(1));
                // The first entry of the pair becomes sqrt(D) * V^H * r^H * b and the second
                // becomes the eigenvectors V; the diagonal r left over is handed on below.
                gates[shift + i] = root * v.adjoint() * r.adjoint() * b;
                gates[shift + half + i] = v;
                // Before the last block of a level, r and the fixed phases of p are absorbed into
                // the paired entries of the next block. At the last block they are folded into
                // diag instead, at four entries per block. With two matrices (one level, one
                // block, i = 0), this branch updates diag(0) to diag(3).
                if (u < blocks - 1) {
                    const int k1 = shift + len + i;
                    const int k2 = k1 + half;
                    gates[k1] = (gates[k1] * r.adjoint()) * p(0, 0);
                    gates[k2] = (gates[k2] * r) * p(1, 1);
                } else {
                    for (int u2 = 0; u2 < blocks; ++u2) {
                        const int m = 2 * (i + u2 * len);
                        diag(m) *= std::conj(r1) * p(0, 0);
                        diag(m + 1) *= std::conj(r2) * p(0, 0);
                        diag(m + len) *= p(1, 1) * r1;
                        diag(m + len + 1) *= p(1, 1) * r2;
                    }
                }
            }
        }
    }
}

QCircuit uc_decomposition(std::vector<std::size_t> controls, std::size_t target,
                          const std::vector<Eigen::MatrixXcd>& matrices, bool up_to_diagonal) {
    QCircuit out;
    // The target comes first, making it the least significant bit of the diagonal's index, since
    // diagonal_decomposition treats qubits[0] that way.
    std::vector<std::size_t> qubits{target};
    qubits.insert(qubits.end(), controls.begin(), controls.end());

    const std::size_t count = matrices.size();
    // An empty list has no logarithm; it can match no control count.
    if (count == 0) {
        throw std::runtime_error("not correspond  ctrl qubits size");
    }
    // The size must be an exact power of two whose exponent is the control count; e.g. 6 matrices
    // give levels 2, and 4 != 6 throws.
    const int levels = truncated_log2(count);
    if (std::pow(2.0, levels) != static_cast<double>(count)) {
        throw std::runtime_error("need power of 2");
    }
    if (levels != static_cast<int>(controls.size())) {
        throw std::runtime_error("not correspond  ctrl qubits size");
    }
    for (const Eigen::MatrixXcd& m : matrices) {
        if (!is_unitary_2x2(m)) {
            throw_with_error_line(__FILE__, 227, "Zelqor3::uc_decomposition", "uc_circuit not valid matrix!");
        }
    }

    // With no controls the single matrix is placed directly, and no diagonal is left over.
    if (controls.empty()) {
        out.append_gate(make_gate_u4_from_matrix(target, Eigen::Matrix2cd(matrices[0])));
        return out;
    }

    std::vector<Eigen::MatrixXcd> gates;
    Eigen::VectorXcd diag;
    uc_single_qubit_gates(matrices, gates, diag);

    const Eigen::Matrix2cd h = hadamard_matrix();
    const Eigen::Matrix2cd p = phase_rotation_matrix(pi / 2);
    const int n = static_cast<int>(count);
    // Each ladder gate is wrapped in H and the phase p: the first gets only a leading H, the last
    // only a trailing p * H. For four matrices, the CNOTs after steps 0, 1 and 2 use controls[0],
    // controls[1] and controls[0].
    for (int i = 0; i < n; ++i) {
        const Eigen::Matrix2cd g = gates[i];
        Eigen::Matrix2cd step;
        if (i == 0) {
            step = h * g;
        } else if (i == n - 1) {
            step = g * p * h;
        } else {
            step = h * g * p * h;
        }
        out.append_gate(make_gate_u4_from_matrix(target, step));
        if (i != n - 1) {
            // The count of trailing zeros of i + 1 picks the control, following a binary counter;
            // i + 1 is at least 1, so its string always holds a '1' and find_last_not_of always
            // finds one.
            const std::string bits = int_to_bit_string(i + 1);
            const std::size_t trailing = bits.size() - 1 - bits.find_last_not_of('0');
            out.append_gate(make_gate_cnot(controls[trailing], target));
        }
    }
    // diag has 2^(c+1) entries, matching the c + 1 qubits in qubits.
    if (!up_to_diagonal) {
        out.append_circuit(diagonal_decomposition(qubits, std::vector<cd>(diag.data(), diag.data() + diag.size())));
    }
    return out;
}

// Each adjacent pair of phases (phi0, phi1) equals e^(i*(phi0+phi1)/2) times diag(e^(-i*delta/2),
// e^(i*delta/2)), with delta = phi1 - phi0. The differences therefore form a multiplexed RZ, and
// the averages, stored in place, form the next half-sized diagonal. The last remaining average is
// the global phase and is dropped.
QCircuit diagonal_decomposition(std::vector<std::size_t> qubits, std::vector<std::complex<double>> diag) {
    QCircuit out;
    // Nothing to do for an empty diagonal, and log2(0) has no meaning.
    if (diag.empty()) {
        return out;
    }
    const int k = truncated_log2(diag.size());
    if (std::pow(2.0, k) != static_cast<double>(diag.size())) {
        throw std::runtime_error("diag size must be 2^k");
    }
    // Qubits beyond the first k are not used.
    if (qubits.size() < static_cast<std::size_t>(k)) {
        throw std::runtime_error("diagonal needs one qubit per index bit");
    }
    std::vector<double> phases;
    phases.reserve(diag.size());
    for (const cd& z : diag) {
        // Written so that a NaN entry, for which every comparison is false, fails too.
        if (!(std::abs(std::hypot(z.real(), z.imag()) - 1.0) <= 1e-10)) {
            throw_with_error_line(__FILE__, 169, "Zelqor3::diagonal_decomposition", "val error");
        }
        phases.push_back(arg(z));
    }
    // With four entries (k = 2), the first pass has n = 4 and f = 0: an RZ on qubits[0]
    // multiplexed by qubits[1] with two angles. The second pass has n = 2 and f = 1: one plain RZ
    // on qubits[1]. A single entry gives k = 0 and an empty circuit.
    for (std::size_t n = diag.size(); n >= 2; n /= 2) {
        std::vector<double> angles;
        angles.reserve(n / 2);
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            angles.push_back(phases[i + 1] - phases[i]);
            // The write index i/2 is below every index still to be read in this pass, so the
            // in-place halving never overwrites an unread phase.
            phases[i / 2] = (phases[i + 1] + phases[i]) * 0.5;
        }
        const int f = k - truncated_log2(n);
        const std::vector<std::size_t> controls(qubits.begin() + f + 1, qubits.begin() + k);
        out.append_circuit(multiplexed_rz(controls, qubits[f], angles));
    }
    return out;
}

}  // namespace Zelqor3
