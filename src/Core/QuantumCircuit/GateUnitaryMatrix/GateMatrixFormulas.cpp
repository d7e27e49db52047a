/*
 * Closed-form matrices for the parameterised gates, built from the cosine and sine of half angles
 * and from phase(). The one-qubit formulas feed the two-qubit ones: make_controlled_4x4 puts a 2x2
 * matrix under a control on index bit 1, and make_controlled_4x4_low puts it under a control on
 * bit 0.
 */
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/MathConstants.h"

#include <cmath>
#include <complex>

namespace Zelqor3 {

namespace {

using cd = std::complex<double>;

// e^{ix} as cos x + i sin x, so that every phase goes through the same two library calls.
cd phase(double x) { return cd(std::cos(x), std::sin(x)); }

}  // namespace

// Leaves |0⟩ alone and multiplies |1⟩ by e^{iθ}; θ = π gives diag(1, −1).
Eigen::Matrix2cd p_matrix(double theta) {
    Eigen::Matrix2cd m;
    m << 1.0, 0.0, 0.0, phase(theta);
    return m;
}

// U1 returns the same matrix as P for every angle.
Eigen::Matrix2cd u1_matrix(double theta) { return p_matrix(theta); }

Eigen::Matrix2cd rx_matrix(double theta) {
    const double co = std::cos(theta / 2);
    const cd misi(0.0, -std::sin(theta / 2));
    Eigen::Matrix2cd m;
    m << co, misi, misi, co;
    return m;
}

Eigen::Matrix2cd ry_matrix(double theta) {
    const double co = std::cos(theta / 2);
    const double si = std::sin(theta / 2);
    Eigen::Matrix2cd m;
    m << co, -si, si, co;
    return m;
}

// The phase is split evenly, diag(e^{−iθ/2}, e^{iθ/2}), so this equals p_matrix(θ) times the
// global phase e^{−iθ/2}.
Eigen::Matrix2cd rz_matrix(double theta) {
    Eigen::Matrix2cd m;
    m << phase(-theta / 2), 0.0, 0.0, phase(theta / 2);
    return m;
}

// The rotation axis lies in the XY plane at angle φ. With φ = 0 the off-diagonals are −i·sin,
// which is rx_matrix(θ). With φ = π/2 they become −sin and +sin, which is ry_matrix(θ).
Eigen::Matrix2cd rphi_matrix(double theta, double phi) {
    const double co = std::cos(theta / 2);
    const double si = std::sin(theta / 2);
    const cd mi(0.0, -1.0);
    Eigen::Matrix2cd m;
    m << co, mi * phase(-phi) * si, mi * phase(phi) * si, co;
    return m;
}

// With θ = π, φ = 0 and λ = π: co = 0 and si = 1, so the matrix is [[0, 1], [1, 0]], which is X.
Eigen::Matrix2cd u3_matrix(double theta, double phi, double lambda) {
    const double co = std::cos(theta / 2);
    const double si = std::sin(theta / 2);
    Eigen::Matrix2cd m;
    m << co, -phase(lambda) * si, phase(phi) * si, phase(phi + lambda) * co;
    return m;
}

// U2 is U3 with θ fixed at π/2, so both entries in each column have magnitude 1/√2.
Eigen::Matrix2cd u2_matrix(double phi, double lambda) { return u3_matrix(half_pi, phi, lambda); }

// This is e^{iα}·RZ(β)·RY(γ)·RZ(δ) multiplied out; for example, entry (0,0) is
// e^{iα}e^{−iβ/2}cos(γ/2)e^{−iδ/2}. Its determinant is e^{2iα}.
Eigen::Matrix2cd u4_matrix(double alpha, double beta, double gamma, double delta) {
    const double co = std::cos(gamma / 2);
    const double si = std::sin(gamma / 2);
    Eigen::Matrix2cd m;
    m << phase(alpha - beta / 2 - delta / 2) * co, -phase(alpha - beta / 2 + delta / 2) * si,
        phase(alpha + beta / 2 - delta / 2) * si, phase(alpha + beta / 2 + delta / 2) * co;
    return m;
}

Eigen::Matrix4cd rxx_matrix(double theta) {
    const double co = std::cos(theta / 2);
    const cd misi(0.0, -std::sin(theta / 2));
    Eigen::Matrix4cd m;
    m << co, 0.0, 0.0, misi, 0.0, co, misi, 0.0, 0.0, misi, co, 0.0, misi, 0.0, 0.0, co;
    return m;
}

Eigen::Matrix4cd ryy_matrix(double theta) {
    const double co = std::cos(theta / 2);
    const cd isi(0.0, std::sin(theta / 2));
    Eigen::Matrix4cd m;
    m << co, 0.0, 0.0, isi, 0.0, co, -isi, 0.0, 0.0, -isi, co, 0.0, isi, 0.0, 0.0, co;
    return m;
}

// The diagonal is e^{−iθ/2} where the two index bits agree (indices 0 and 3) and e^{iθ/2} where
// they differ (indices 1 and 2).
Eigen::Matrix4cd rzz_matrix(double theta) {
    const cd even = phase(-theta / 2);
    const cd odd = phase(theta / 2);
    return Eigen::Vector4cd(even, odd, odd, even).asDiagonal();
}

// This is cos·I − i·sin·(X on index bit 1 ⊗ Z on index bit 0). Rows 0 and 2 pair with −i·sin
// because bit 0 is 0 there. Rows 1 and 3 pair with +i·sin because bit 0 is 1.
Eigen::Matrix4cd rzx_matrix(double theta) {
    const double co = std::cos(theta / 2);
    const cd isi(0.0, std::sin(theta / 2));
    Eigen::Matrix4cd m;
    m << co, 0.0, -isi, 0.0, 0.0, co, 0.0, isi, -isi, 0.0, co, 0.0, 0.0, isi, 0.0, co;
    return m;
}

// `u` fills indices 2 and 3, where bit 1 is set, so index bit 1 is the control.
Eigen::Matrix4cd make_controlled_4x4(const Eigen::Matrix2cd& u) {
    Eigen::Matrix4cd m = Eigen::Matrix4cd::Identity();
    m.bottomRightCorner<2, 2>() = u;
    return m;
}

// `u` acts between indices 1 and 3, where bit 0 is set, so bit 0 is the control and bit 1 the
// target. With X this exchanges |01⟩ and |11⟩.
Eigen::Matrix4cd make_controlled_4x4_low(const Eigen::Matrix2cd& u) {
    Eigen::Matrix4cd m = Eigen::Matrix4cd::Identity();
    m(1, 1) = u(0, 0);
    m(1, 3) = u(0, 1);
    m(3, 1) = u(1, 0);
    m(3, 3) = u(1, 1);
    return m;
}

Eigen::Matrix4cd cp_matrix(double theta) { return make_controlled_4x4(p_matrix(theta)); }

Eigen::Matrix4cd cu_matrix(double alpha, double beta, double gamma, double delta) {
    return make_controlled_4x4(u4_matrix(alpha, beta, gamma, delta));
}

}  // namespace Zelqor3
