#pragma once

#include <Eigen/Dense>

namespace Zelqor3 {

// Euler angles of a 2x2 unitary, radians.
struct EulerAngles {
    double theta = 0.0;
    double phi = 0.0;
    double lambda = 0.0;
    double phase = 0.0;
};

// u = e^(i*phase) * RZ(phi) * RY(theta) * RZ(lambda).
EulerAngles euler_angles_zyz(const Eigen::Matrix2cd& u);

// u = e^(i*phase) * RX(phi) * RY(theta) * RX(lambda), with phi and lambda folded towards [-pi, pi).
EulerAngles euler_angles_xyx(const Eigen::Matrix2cd& u);

// diag(e^(-ix/2), e^(ix/2)).
Eigen::MatrixXcd rz_unitary(double x);

}  // namespace Zelqor3
