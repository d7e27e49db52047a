#pragma once

#include <Eigen/Dense>

namespace Zelqor3 {

// Weyl (KAK) decomposition of a two-qubit unitary:
//   u = e^(i*global_phase) * (k1l (x) k1r) * exp(i*(a*XX + b*YY + c*ZZ)) * (k2l (x) k2r)
// with the left Kronecker factor on the high-order bit of the 4x4 index. After the chamber
// reduction pi/4 >= a >= b >= |c|; a point close to a special class of gates is then moved onto it.
class WeylDecomposition {
public:
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double global_phase = 0.0;
    Eigen::MatrixXcd k1l;
    Eigen::MatrixXcd k1r;
    Eigen::MatrixXcd k2l;
    Eigen::MatrixXcd k2r;
    // Set when the coordinates were mirrored onto the SWAP point; the closing phase correction
    // then compares against (pi/2 - a, b, -c).
    bool mirrored = false;
    Eigen::Matrix4cd magic;
    Eigen::Matrix4cd magic_adjoint_half;

    WeylDecomposition();
    // Decomposes u (4x4). The tolerance is accepted for the callers' sake; no step consults it.
    WeylDecomposition(const Eigen::MatrixXcd& u, double tolerance);
    ~WeylDecomposition();

    void compute(const Eigen::MatrixXcd& u, double tolerance);

    // Whether (a, b, c) lies within trace fidelity 1 - 1e-9 of (x, y, z).
    bool near_coordinates(double x, double y, double z) const;
    // Estimate of the point (p, p, p) nearest to (a, b, c).
    double nearest_uniform_coordinate(double a, double b, double c) const;

    void specialize_identity();
    void specialize_swap();
    void specialize_partial_swap();
    void specialize_partial_swap_flipped();
    void specialize_controlled();
    void specialize_swap_controlled();
    void specialize_equal_first_two();
    void specialize_equal_last_two();
    void specialize_opposite_last_two();

    // Moves the record onto the first special class it lies close to; leaves it alone otherwise.
    void specialize();
};

// (M^H/2 * u) * M when into is true, (M * u) * M^H/2 otherwise, M being the unnormalised magic basis.
Eigen::Matrix4cd transform_magic_basis(const Eigen::Matrix4cd& u, bool into);

// fmod(x, m), shifted by m when negative.
double fmod_nonnegative(double x, double m);

}  // namespace Zelqor3
