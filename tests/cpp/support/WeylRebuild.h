#pragma once
// The unitary that a Weyl record stands for, multiplied out from its fields with the reference
// interaction term: e^(i*phase) (k1l x k1r) exp(i(a XX + b YY + c ZZ)) (k2l x k2r).

#include <complex>

#include <Eigen/Dense>

#include "ReferenceGates.h"
#include "Utils/WeylDecomposition.h"

namespace reference {

inline Eigen::Matrix4cd rebuild_from_weyl(const Zelqor3::WeylDecomposition& w) {
    return std::exp(I1 * w.global_phase) * kron(w.k1l, w.k1r) * weyl_interaction(w.a, w.b, w.c) * kron(w.k2l, w.k2r);
}

}  // namespace reference
