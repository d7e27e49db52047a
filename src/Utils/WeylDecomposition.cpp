/*
 * Computes the KAK form of a two-qubit unitary. compute scales u to determinant 1 and moves it
 * into the magic basis, where the eigenvalue phases of U^T U give the interaction coordinates and
 * its eigenvectors give the local layers. Those layers are split into single-qubit factors and the
 * coordinates are reduced into the Weyl chamber, with Pauli factors and global_phase kept
 * consistent. specialize then snaps the point onto a nearby special class, and a closing phase
 * term accounts for that move. Every result is left in the public members.
 */
#include "Utils/WeylDecomposition.h"

#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/MathConstants.h"
#include "Utils/ProductGateSplit.h"
#include "Utils/SymmetricDiagonalisation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <stdexcept>

namespace Zelqor3 {

namespace {

using cd = std::complex<double>;

constexpr double minus_three_pi_half = -3 * half_pi;
constexpr double minus_pi_half = -half_pi;

// The unnormalised magic basis M. Since M * M^H = 2I, the companion M^H / 2 below is its inverse.
Eigen::Matrix4cd magic_basis() {
    const cd i(0.0, 1.0);
    Eigen::Matrix4cd m;
    m << 1.0, i, 0.0, 0.0, 0.0, 0.0, i, 1.0, 0.0, 0.0, i, -1.0, 1.0, -i, 0.0, 0.0;
    return m;
}

Eigen::Matrix4cd magic_basis_adjoint_half() {
    const cd h(0.5, 0.0);
    const cd ih(0.0, 0.5);
    Eigen::Matrix4cd m;
    m << h, 0.0, 0.0, h, -ih, 0.0, 0.0, ih, 0.0, -ih, -ih, 0.0, 0.0, h, -h, 0.0;
    return m;
}

// Built once on first use and shared by every call of transform_magic_basis.
const Eigen::Matrix4cd& shared_magic() {
    static const Eigen::Matrix4cd m = magic_basis();
    return m;
}

const Eigen::Matrix4cd& shared_magic_adjoint_half() {
    static const Eigen::Matrix4cd m = magic_basis_adjoint_half();
    return m;
}

double arg(const cd& z) { return std::atan2(z.imag(), z.real()); }

}  // namespace

// Remainder in [0, m) for positive m; e.g. x = -1 with m = 2*pi gives 2*pi - 1.
double fmod_nonnegative(double x, double m) {
    const double r = std::fmod(x, m);
    return 0.0 > r ? r + m : r;
}

Eigen::Matrix4cd transform_magic_basis(const Eigen::Matrix4cd& u, bool into) {
    if (into) {
        return (shared_magic_adjoint_half() * u) * shared_magic();
    }
    return (shared_magic() * u) * shared_magic_adjoint_half();
}

// Fills the magic members; compute reads the shared static copies instead of these.
WeylDecomposition::WeylDecomposition() : magic(magic_basis()), magic_adjoint_half(magic_basis_adjoint_half()) {}

WeylDecomposition::WeylDecomposition(const Eigen::MatrixXcd& u, double tolerance) : WeylDecomposition() {
    compute(u, tolerance);
}

WeylDecomposition::~WeylDecomposition() {
    k2r.resize(0, 0);
    k2l.resize(0, 0);
    k1r.resize(0, 0);
    k1l.resize(0, 0);
}

void WeylDecomposition::compute(const Eigen::MatrixXcd& u, double /*tolerance*/) {
    // Converting to a fixed 4x4 does not check the size: anything else would be read past its end.
    if (u.rows() != 4 || u.cols() != 4) {
        throw std::invalid_argument("two-qubit unitary must be 4x4");
    }
    // Multiplying by a fourth root of 1/det gives determinant 1, and global_phase takes the
    // matching quarter of det's phase.
    const Eigen::Matrix4cd target = u;
    const cd det = target.determinant();
    const cd scale = std::pow(det, -0.25);
    const Eigen::Matrix4cd normalised = scale * target;
    global_phase = arg(det) * 0.25;

    const Eigen::Matrix4cd up = transform_magic_basis(normalised, true);
    // The symmetric product U^T U is diagonalised in the magic basis; its eigenvalue phases carry
    // the coordinates, and its eigenvectors p carry the local factors.
    const Eigen::Matrix4cd m2 = up.transpose() * up;

    Eigen::Matrix4cd p;
    Eigen::Vector4cd d;
    // An unaccepted diagonalisation still hands back its best attempt; the product split below
    // rejects local factors that it cannot reproduce.
    diagonalize_complex_symmetric(m2, p, d);

    // Three deltas come from eigenvalue phases; the fourth is set so that all four sum to zero,
    // rather than being read from d(3).
    std::array<double, 4> delta{};
    for (int k = 0; k < 3; ++k) {
        delta[k] = -0.5 * arg(d(k));
    }
    delta[3] = -delta[0] - delta[1] - delta[2];

    // cs[k] = (delta_k + delta_3)/2 taken in [0, 2*pi). key[k] is its distance to the nearest
    // multiple of pi/2, in [0, pi/4]; e.g. cs = 1.4 gives 0.1708.
    std::array<double, 3> cs{};
    std::array<double, 3> key{};
    for (int k = 0; k < 3; ++k) {
        cs[k] = fmod_nonnegative((delta[k] + delta[3]) * 0.5, two_pi);
        key[k] = std::fmod(cs[k], half_pi);
        if (!(key[k] <= half_pi - key[k])) {
            key[k] = half_pi - key[k];
        }
    }
    // With keys sorted ascending, order puts the middle coordinate first, then the largest, then
    // the smallest. cs, delta and the first three columns of p are permuted together so they stay
    // paired.
    std::array<int, 3> sorted{0, 1, 2};
    std::stable_sort(sorted.begin(), sorted.end(), [&](int x, int y) { return key[x] < key[y]; });
    const std::array<int, 3> order{sorted[1], sorted[2], sorted[0]};

    const std::array<double, 3> cs_old = cs;
    const std::array<double, 4> delta_old = delta;
    const Eigen::Matrix4cd p_old = p;
    for (int k = 0; k < 3; ++k) {
        cs[k] = cs_old[order[k]];
        delta[k] = delta_old[order[k]];
        p.col(k) = p_old.col(order[k]);
    }
    // Negating one eigenvector column keeps p diagonalising m2 but flips the sign of its
    // determinant.
    if (p.determinant().real() < 0.0) {
        p.col(3) = -p.col(3);
    }

    Eigen::Vector4cd phases;
    for (int k = 0; k < 4; ++k) {
        phases(k) = std::exp(cd(0.0, delta[k]));
    }
    // k1 and k2 are rebuilt in the computational basis, then split into single-qubit factors whose
    // phases join global_phase.
    const Eigen::Matrix4cd k1 = transform_magic_basis(up * p * phases.asDiagonal(), false);
    const Eigen::Matrix4cd k2 = transform_magic_basis(p.transpose(), false);

    const ProductGateFactors f1 = decompose_two_qubit_product_gate(k1);
    const ProductGateFactors f2 = decompose_two_qubit_product_gate(k2);
    k1l = f1.l;
    k1r = f1.r;
    k2l = f2.l;
    k2r = f2.r;
    global_phase = (f1.phase + f2.phase) + global_phase;

    // Into the Weyl chamber: every shift of a coordinate by a multiple of pi/2 is paid for by Pauli
    // factors on the local operations and a phase.
    if (cs[0] > half_pi) {
        cs[0] = cs[0] + minus_three_pi_half;
        k1l = k1l * i_pauli_y;
        k1r = k1r * i_pauli_y;
        global_phase += half_pi;
    }
    if (cs[1] > half_pi) {
        cs[1] = cs[1] + minus_three_pi_half;
        k1l = k1l * i_pauli_x;
        k1r = k1r * i_pauli_x;
        global_phase += half_pi;
    }
    // flips counts how many of cs[0] and cs[1] were reflected to pi/2 - x. Exactly one such
    // reflection forces cs[2] to be reflected too, and adds -pi in the branches that follow.
    int flips = 0;
    if (cs[0] > quarter_pi) {
        cs[0] = half_pi - cs[0];
        k1l = k1l * i_pauli_y;
        k2r = i_pauli_y * k2r;
        global_phase -= half_pi;
        flips = 1;
    }
    if (cs[1] > quarter_pi) {
        flips += 1;
        cs[1] = half_pi - cs[1];
        k1l = k1l * i_pauli_x;
        k2r = i_pauli_x * k2r;
        global_phase += half_pi;
        if (flips == 1) {
            global_phase -= pi;
        }
    }
    if (cs[2] > half_pi) {
        cs[2] = cs[2] + minus_three_pi_half;
        k1l = k1l * i_pauli_z;
        k1r = k1r * i_pauli_z;
        global_phase += half_pi;
        if (flips == 1) {
            global_phase -= pi;
        }
    }
    if (flips == 1) {
        cs[2] = half_pi - cs[2];
        k1l = k1l * i_pauli_z;
        k2r = i_pauli_z * k2r;
        global_phase += half_pi;
    }
    if (cs[2] > quarter_pi) {
        cs[2] = cs[2] + minus_pi_half;
        k1l = k1l * i_pauli_z;
        k1r = k1r * i_pauli_z;
        global_phase -= half_pi;
    }

    // The sorted slots map to a = cs[1], b = cs[0] and c = cs[2].
    a = cs[1];
    b = cs[0];
    c = cs[2];
    // The coordinates from before specialize are kept, because specialize may move them. The
    // closing term adds the phase of 4*(cos-product + i*sin-product) of the shifts, the same
    // quantity near_coordinates measures; the factors 4 cancel in atan2.
    const double a0 = a;
    const double b0 = b;
    const double c0 = c;

    specialize();

    const double db = b0 - b;
    const double da = mirrored ? (half_pi - a0) - a : a0 - a;
    const double dc = mirrored ? -c0 - c : c0 - c;
    const double sn = (std::sin(db) * std::sin(da)) * std::sin(dc);
    const double cn = (std::cos(db) * std::cos(da)) * std::cos(dc);
    global_phase = std::atan2(4.0 * sn, 4.0 * cn) + global_phase;
}

}  // namespace Zelqor3
