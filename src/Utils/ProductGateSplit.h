#pragma once

#include <Eigen/Dense>

namespace Zelqor3 {

// The two one-qubit factors of a two-qubit product gate: u = e^(i*phase) * (l (x) r), where l acts
// on the high-order bit of the 4x4 index and r on the low-order bit; det l = det r = 1.
struct ProductGateFactors {
    Eigen::Matrix2cd l;
    Eigen::Matrix2cd r;
    double phase = 0.0;
};

// Splits a 4x4 unitary that is a tensor product of two one-qubit unitaries. Throws
// std::runtime_error when u is not such a product.
ProductGateFactors decompose_two_qubit_product_gate(const Eigen::Matrix4cd& u);

}  // namespace Zelqor3
