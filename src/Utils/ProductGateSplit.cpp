#include "Utils/ProductGateSplit.h"

#include <unsupported/Eigen/KroneckerProduct>

#include <cmath>
#include <complex>
#include <stdexcept>

namespace Zelqor3 {

ProductGateFactors decompose_two_qubit_product_gate(const Eigen::Matrix4cd& u) {
    // Any non-singular 2x2 block of the first block column is a multiple of r.
    Eigen::Matrix2cd r = u.block<2, 2>(0, 0);
    if (std::abs(r.determinant()) < 0.1) {
        r = u.block<2, 2>(2, 0);
        if (std::abs(r.determinant()) < 0.1) {
            throw std::runtime_error("decompose_two_qubit_product_gate: unable to decompose: detR < 0.1");
        }
    }
    r /= std::sqrt(r.determinant());

    const Eigen::Matrix2cd r_adjoint = r.adjoint();
    const Eigen::Matrix4cd r_inverse = Eigen::kroneckerProduct(Eigen::Matrix2cd::Identity(), r_adjoint);
    const Eigen::Matrix4cd y = u * r_inverse;

    Eigen::Matrix2cd l;
    l << y(0, 0), y(0, 2), y(2, 0), y(2, 2);
    const std::complex<double> det_l = l.determinant();
    if (std::abs(det_l) < 0.9) {
        throw std::runtime_error("decompose_two_qubit_product_gate: unable to decompose: detL < 0.9");
    }
    const double phase = std::atan2(det_l.imag(), det_l.real()) / 2.0;
    l /= std::sqrt(det_l);

    const Eigen::Matrix4cd k = Eigen::kroneckerProduct(l, r);
    const std::complex<double> overlap = k.conjugate().cwiseProduct(u).sum();
    // Written so that a NaN deviation (from a NaN or singular input) fails too.
    if (!(std::abs(std::abs(overlap) - 4.0) <= 1e-8)) {
        throw std::runtime_error("decompose_two_qubit_product_gate: decomposition failed: deviation too large");
    }
    return {l, r, phase};
}

}  // namespace Zelqor3
