#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <optional>

namespace Zelqor3 {

// How a diagonalisation went: whether an attempt met the precision, how many were made and the
// relative squared residual of the attempt that was kept.
struct DiagonalisationOutcome {
    bool accepted = false;
    int attempts = 0;
    double residual = 0.0;
};

// Diagonalises a complex symmetric unitary m by a real orthogonal p (held with zero imaginary
// parts): m = p * diag(d) * p^T. Random real combinations of the real and imaginary parts are
// tried until one reproduces m to a relative precision of 1e-13. When none does, the attempt with
// the smallest residual is kept and the outcome says so. Throws std::runtime_error
// "Eigen decomposition failed!" when the eigensolver does not converge.
DiagonalisationOutcome diagonalize_complex_symmetric(const Eigen::Matrix4cd& m, Eigen::Matrix4cd& p,
                                                     Eigen::Vector4cd& d);

// Fixes the seed of the diagonalisation's generator for every later call on this thread (so a
// decomposition can be repeated exactly); std::nullopt goes back to seeding from the random device.
void set_diagonalisation_seed(std::optional<std::uint32_t> seed);

}  // namespace Zelqor3
