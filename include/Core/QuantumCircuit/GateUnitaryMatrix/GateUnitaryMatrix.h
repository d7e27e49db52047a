#pragma once

#include <vector>

#include <Eigen/Dense>

namespace Zelqor3 {

class QGate;

// Fixed unitaries of the gate types that take no angle. Two-qubit matrices are indexed
// 2*b1 + b0; in the controlled ones (CNOT, CZ) b1 is the control. TOFFOLI flips b0 when b1
// and b2 are set.
struct ConstantGateMatrices {
    Eigen::Matrix2cd P0;
    Eigen::Matrix2cd P1;
    Eigen::Matrix4cd P00;
    Eigen::Matrix4cd P11;
    Eigen::Matrix2cd I;
    Eigen::Matrix2cd X;
    Eigen::Matrix2cd Y;
    Eigen::Matrix2cd Z;
    Eigen::Matrix2cd X1;
    Eigen::Matrix2cd Y1;
    Eigen::Matrix2cd Z1;
    Eigen::Matrix2cd H;
    Eigen::Matrix2cd T;
    Eigen::Matrix2cd S;
    Eigen::Matrix4cd CZ;
    Eigen::Matrix4cd CNOT;
    Eigen::Matrix4cd MS;
    Eigen::Matrix4cd SWAP;
    Eigen::Matrix4cd ISWAP;
    Eigen::Matrix4cd SQISWAP;
    Eigen::MatrixXcd TOFFOLI;
};

// Built on first use (thread-safe) and read-only afterwards.
const ConstantGateMatrices& constant_gate_matrices();

// The number of angles that the matrix formula of a gate type reads (0 for the fixed gates and
// for the types without a formula). The formulas ignore any further angle.
std::size_t gate_angle_count(int gate_type);

// Parametric gate matrices; angles in radians, in the order of the gate's angle list.
Eigen::Matrix2cd p_matrix(double theta);
Eigen::Matrix2cd u1_matrix(double theta);
Eigen::Matrix2cd rx_matrix(double theta);
Eigen::Matrix2cd ry_matrix(double theta);
Eigen::Matrix2cd rz_matrix(double theta);
Eigen::Matrix2cd rphi_matrix(double theta, double phi);
Eigen::Matrix2cd u2_matrix(double phi, double lambda);
Eigen::Matrix2cd u3_matrix(double theta, double phi, double lambda);
Eigen::Matrix2cd u4_matrix(double alpha, double beta, double gamma, double delta);
Eigen::Matrix4cd rxx_matrix(double theta);
Eigen::Matrix4cd ryy_matrix(double theta);
Eigen::Matrix4cd rzz_matrix(double theta);
// exp(-i*theta/2 * X(b1) Z(b0))
Eigen::Matrix4cd rzx_matrix(double theta);
Eigen::Matrix4cd cp_matrix(double theta);
Eigen::Matrix4cd cu_matrix(double alpha, double beta, double gamma, double delta);

// U on b0, controlled by b1.
Eigen::Matrix4cd make_controlled_4x4(const Eigen::Matrix2cd& u);
// U on b1, controlled by b0.
Eigen::Matrix4cd make_controlled_4x4_low(const Eigen::Matrix2cd& u);

// The matrix of a gate type with the given angles, in the type's own qubit order.
Eigen::MatrixXcd get_unitary_matrix(int gate_type, std::vector<double> params);

// The matrix of the gate's type with the given angles, laid on the gate's targets sorted by
// qubit number (lowest-numbered target in bit 0). Controls and the dagger flag are ignored.
Eigen::MatrixXcd get_unitary_matrix_order(const QGate& gate, std::vector<double> params);

}  // namespace Zelqor3
