/*
 * Snaps a Weyl decomposition onto a special class of two-qubit gates when its coordinates lie
 * close to one, and supplies the Euler angles used to rebuild the local factors. specialize tests
 * the classes in a fixed order using near_coordinates, a trace-fidelity test, and applies only the
 * first match. Each specialisation sets the coordinates exactly, then moves rotations that commute
 * with the new interaction out of k2 and into k1. Phases that the rewrite adds are collected in
 * global_phase.
 */
#include "Utils/WeylSpecialisation.h"

#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/MathConstants.h"
#include "Utils/WeylDecomposition.h"

#include <cmath>
#include <complex>

namespace Zelqor3 {

namespace {

using cd = std::complex<double>;

// Minimum trace fidelity for a point to count as lying on a class.
constexpr double fidelity_threshold = 0.999999999;

double arg(const cd& z) { return std::atan2(z.imag(), z.real()); }

// Fixed-size copy for the Euler functions, which take a Matrix2cd.
Eigen::Matrix2cd as_fixed(const Eigen::MatrixXcd& m) { return m; }

}  // namespace

// theta comes from the magnitudes of the first column, while phi and lambda come from phases of
// the second row measured against det. The identity gives all four values as 0.
EulerAngles euler_angles_zyz(const Eigen::Matrix2cd& u) {
    const cd det = u(0, 0) * u(1, 1) - u(0, 1) * u(1, 0);
    EulerAngles e;
    e.theta = 2.0 * std::atan2(std::abs(u(1, 0)), std::abs(u(0, 0)));
    e.phi = arg(u(1, 1)) + arg(u(1, 0)) - arg(det);
    e.lambda = arg(u(1, 1)) - arg(u(1, 0));
    e.phase = arg(det) / 2.0;
    return e;
}

// v = H * u * H written out entrywise; the 1/sqrt(2) of each H combines into the factor 1/2.
EulerAngles euler_angles_xyx(const Eigen::Matrix2cd& u) {
    // Conjugating by H turns X rotations into Z rotations.
    Eigen::Matrix2cd v;
    v(0, 0) = (u(0, 0) + u(0, 1) + u(1, 0) + u(1, 1)) / 2.0;
    v(0, 1) = (u(0, 0) - u(0, 1) + u(1, 0) - u(1, 1)) / 2.0;
    v(1, 0) = (u(0, 0) + u(0, 1) - u(1, 0) - u(1, 1)) / 2.0;
    v(1, 1) = (u(0, 0) - u(0, 1) - u(1, 0) + u(1, 1)) / 2.0;
    const EulerAngles zyz = euler_angles_zyz(v);
    EulerAngles e;
    e.theta = zyz.theta;
    // phase takes up half of the net change in phi + lambda.
    e.phi = std::fmod(zyz.phi + pi + pi, two_pi) - pi;
    e.lambda = std::fmod(zyz.lambda + pi + pi, two_pi) - pi;
    e.phase = zyz.phase + (e.phi + e.lambda - zyz.phi - zyz.lambda) / 2.0;
    return e;
}

Eigen::MatrixXcd rz_unitary(double x) { return rz_matrix(x); }

// With the differences da, db and dc, t = 4*(cos*cos*cos + i*sin*sin*sin), and fidelity = (|t|^2 +
// 4)/20. Equal points give t = 4 and (16 + 4)/20 = 1.
bool WeylDecomposition::near_coordinates(double x, double y, double z) const {
    const double da = a - x;
    const double db = b - y;
    const double dc = c - z;
    const cd t(4.0 * std::cos(db) * std::cos(da) * std::cos(dc), 4.0 * std::sin(db) * std::sin(da) * std::sin(dc));
    const double magnitude = std::hypot(t.real(), t.imag());
    const double fidelity = (magnitude * magnitude + 4.0) / 20.0;
    return fidelity >= fidelity_threshold;
}

// The mean of the three plus a cubic correction; for x = y = z the product vanishes and x itself
// is returned. The parameters shadow the members a, b and c.
double WeylDecomposition::nearest_uniform_coordinate(double x, double y, double z) const {
    const double m = (x + y + z) / 3.0;
    return m + (x - m) * (y - m) * (z - m) * (6.0 + (x - y) * (x - y) + (y - z) * (y - z) * (z - x) * (z - x)) / 18.0;
}

// Classes are tried in a fixed order and only the first match is applied, so identity wins over
// all others and SWAP wins over the partial swap.
void WeylDecomposition::specialize() {
    const double p = nearest_uniform_coordinate(a, b, c);
    const double q = nearest_uniform_coordinate(a, b, -c);
    if (near_coordinates(0.0, 0.0, 0.0)) {
        specialize_identity();
    } else if (near_coordinates(quarter_pi, quarter_pi, quarter_pi) ||
               near_coordinates(quarter_pi, quarter_pi, -quarter_pi)) {
        specialize_swap();
    } else if (near_coordinates(p, p, p)) {
        specialize_partial_swap();
    } else if (near_coordinates(q, q, -q)) {
        specialize_partial_swap_flipped();
    } else if (near_coordinates(a, 0.0, 0.0)) {
        specialize_controlled();
    } else if (near_coordinates(quarter_pi, quarter_pi, c)) {
        specialize_swap_controlled();
    } else if (near_coordinates((a + b) / 2.0, (a + b) / 2.0, c)) {
        specialize_equal_first_two();
    } else if (near_coordinates(a, (b + c) / 2.0, (b + c) / 2.0)) {
        specialize_equal_last_two();
    } else if (near_coordinates(a, (b - c) / 2.0, (c - b) / 2.0)) {
        specialize_opposite_last_two();
    }
}

// With no interaction, the two local layers multiply together qubit by qubit.
void WeylDecomposition::specialize_identity() {
    a = b = c = 0.0;
    k1l = k1l * k2l;
    k1r = k1r * k2r;
    k2l = Eigen::MatrixXcd::Identity(2, 2);
    k2r = Eigen::MatrixXcd::Identity(2, 2);
}

void WeylDecomposition::specialize_swap() {
    // With c <= 0 the point is the mirror image of SWAP; one i*Z on each side maps it back.
    if (c > 0.0) {
        // SWAP exchanges the qubits, so each k2 factor moves onto the other qubit's k1 factor.
        k1l = k1l * k2r;
        k1r = k1r * k2l;
    } else {
        mirrored = true;
        global_phase += half_pi;
        k1l = k1l * i_pauli_z * k2r;
        k1r = k1r * i_pauli_z * k2l;
    }
    a = b = c = quarter_pi;
    k2l = Eigen::MatrixXcd::Identity(2, 2);
    k2r = Eigen::MatrixXcd::Identity(2, 2);
}

// An interaction with a = b = c commutes with the same gate on both qubits. k2l is therefore moved
// through onto both k1 factors and undone on k2r.
void WeylDecomposition::specialize_partial_swap() {
    const double p = nearest_uniform_coordinate(a, b, c);
    a = b = c = p;
    const Eigen::MatrixXcd old_k2l = k2l;
    k1l = k1l * old_k2l;
    k1r = k1r * old_k2l;
    k2r = old_k2l.adjoint() * k2r;
    k2l = Eigen::MatrixXcd::Identity(2, 2);
}

// For (q, q, -q) the same move holds once the right qubit's copy is conjugated by i*Z.
void WeylDecomposition::specialize_partial_swap_flipped() {
    const double q = nearest_uniform_coordinate(a, b, -c);
    a = b = q;
    c = -q;
    const Eigen::MatrixXcd old_k2l = k2l;
    k1l = k1l * old_k2l;
    k1r = k1r * i_pauli_z * old_k2l * i_pauli_z;
    k2r = i_pauli_z * old_k2l.adjoint() * i_pauli_z * k2r;
    k2l = Eigen::MatrixXcd::Identity(2, 2);
}

// With only XX left, which commutes with RX on either qubit, each k2 factor is written as RX * RY
// * RX. Its leading RX moves into k1, and the Euler phases move into global_phase.
void WeylDecomposition::specialize_controlled() {
    b = c = 0.0;
    const EulerAngles l = euler_angles_xyx(as_fixed(k2l));
    const EulerAngles r = euler_angles_xyx(as_fixed(k2r));
    global_phase += l.phase + r.phase;
    k1l = k1l * rx_matrix(l.phi);
    k1r = k1r * rx_matrix(r.phi);
    k2l = ry_matrix(l.theta) * rx_matrix(l.lambda);
    k2r = ry_matrix(r.theta) * rx_matrix(r.lambda);
}

void WeylDecomposition::specialize_swap_controlled() {
    a = b = quarter_pi;
    const EulerAngles l = euler_angles_zyz(as_fixed(k2l));
    const EulerAngles r = euler_angles_zyz(as_fixed(k2r));
    global_phase += l.phase + r.phase;
    // The interaction exchanges the two qubits' Z rotations.
    k1l = k1l * rz_matrix(r.phi);
    k1r = k1r * rz_matrix(l.phi);
    k2l = ry_matrix(l.theta) * rz_matrix(l.lambda);
    k2r = ry_matrix(r.theta) * rz_matrix(r.lambda);
}

void WeylDecomposition::specialize_equal_first_two() {
    // The rebuilt factors commute RZ through the interaction, which holds only for a = b.
    const double ab = (a + b) / 2.0;
    a = b = ab;
    const EulerAngles l = euler_angles_zyz(as_fixed(k2l));
    global_phase += l.phase;
    k1l = k1l * rz_matrix(l.phi);
    k1r = k1r * rz_matrix(l.phi);
    k2l = ry_matrix(l.theta) * rz_matrix(l.lambda);
    k2r = rz_matrix(-l.phi) * k2r;
}

// With b = c the interaction commutes with RX on both qubits, so the leading RX of k2l is moved
// onto both k1 factors and undone on k2r.
void WeylDecomposition::specialize_equal_last_two() {
    const double bc = (b + c) / 2.0;
    b = c = bc;
    const EulerAngles l = euler_angles_xyx(as_fixed(k2l));
    global_phase += l.phase;
    k1l = k1l * rx_matrix(l.phi);
    k1r = k1r * rx_matrix(l.phi);
    k2l = ry_matrix(l.theta) * rx_matrix(l.lambda);
    k2r = rx_matrix(-l.phi) * k2r;
}

// The same as specialize_equal_last_two for (a, bc, -bc), with the right qubit's RX conjugated by
// i*Z.
void WeylDecomposition::specialize_opposite_last_two() {
    const double bc = (b - c) / 2.0;
    b = bc;
    c = -bc;
    const EulerAngles l = euler_angles_xyx(as_fixed(k2l));
    global_phase += l.phase;
    k1l = k1l * rx_matrix(l.phi);
    k1r = k1r * i_pauli_z * rx_matrix(l.phi) * i_pauli_z;
    k2l = ry_matrix(l.theta) * rx_matrix(l.lambda);
    k2r = i_pauli_z * rx_matrix(-l.phi) * i_pauli_z * k2r;
}

}  // namespace Zelqor3
