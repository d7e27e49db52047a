#include "Utils/ProductGateSplit.h"

#include <cmath>
#include <complex>
#include <stdexcept>

namespace Zelqor3 {

ProductGateFactors decompose_two_qubit_product_gate(const Eigen::Matrix4cd &u) {
    // Any non-singular 2x2 block of the first block column is a multiple of r.
    Eigen::Matrix2cd r = u.block<2, 2>(0, 0);
    if (std::abs(r.determinant()) < 0.1) {
        r = u.block<2, 2>(2, 0);
        if (std::abs(r.determinant()) < 0.1) {
            throw std::runtime_error("decompose_two_qubit_product_gate: unable to decompose: detR < 0.1");
        }
    }
    r /= std::sqrt(r.determinant());

    Eigen::Matrix4cd r_inverse = Eigen::Matrix4cd::Zero();
    r_inverse.block<2, 2>(0, 0) = r.adjoint();
    r_inverse.block<2, 2>(2, 2) = r.adjoint();
    const Eigen::Matrix4cd y = u * r_inverse;

    Eigen::Matrix2cd l;
    l << y(0, 0), y(0, 2), y(2, 0), y(2, 2);
    const std::complex<double> det_l = l.determinant();
    if (std::abs(det_l) < 0.9) {
        throw std::runtime_error("decompose_two_qubit_product_gate: unable to decompose: detL < 0.9");
    }
    const double phase = std::atan2(det_l.imag(), det_l.real()) / 2.0;
    l /= std::sqrt(det_l);

    std::complex<double> overlap = 0.0;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            overlap += (std::conj(l(i, j)) * r.conjugate()).cwiseProduct(u.block<2, 2>(2 * i, 2 * j)).sum();
        }
    }
    if (std::abs(std::abs(overlap) - 4.0) > 1e-8) {
        throw std::runtime_error("decompose_two_qubit_product_gate: decomposition failed: deviation too large");
    }
    return {l, r, phase};
}

} // namespace Zelqor3
