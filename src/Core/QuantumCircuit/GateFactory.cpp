#include "Core/QuantumCircuit/GateFactory.h"

#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <string>

namespace Zelqor3 {

namespace {

using Complex = std::complex<double>;

QGate one_qubit_gate(int gate_type, std::size_t qubit, const std::vector<double>& angles = {}) {
    return QGateImplementation::implement(gate_type, {qubit}, {}, angles);
}

// arg z with the arc tangent's signed-zero rules, so an exact zero element keeps its sign.
double arg_of(const Complex& z) { return std::atan2(z.imag(), z.real()); }

double abs_of(const Complex& z) { return std::hypot(z.real(), z.imag()); }

// The product written out, so that both factories form the determinant the same way.
Complex product(const Complex& a, const Complex& b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

Complex determinant(const Eigen::Matrix2cd& m) {
    const Complex diagonal = product(m(0, 0), m(1, 1));
    const Complex anti = product(m(0, 1), m(1, 0));
    return {diagonal.real() - anti.real(), diagonal.imag() - anti.imag()};
}

// D^(-1/2) as the complex power with a real exponent: the real root on the non-negative real axis
// (with the sign of the zero imaginary part carried over), the polar form elsewhere.
Complex inverse_square_root(const Complex& d) {
    const double re = d.real();
    const double im = d.imag();
    if (im != 0.0 || std::isnan(im)) {
        const double x = -0.5 * std::log(abs_of(d));
        const double y = -0.5 * arg_of(d);
        return std::exp(x) * Complex(std::cos(y), std::sin(y));
    }
    if (re >= 0.0) {
        const double z = std::signbit(im) ? 0.0 : -0.0;
        return {std::pow(re, -0.5), z};
    }
    const double x = -0.5 * std::log(std::fabs(re));
    const double y = -0.5 * std::atan2(0.0, re);
    Complex s = std::exp(x) * Complex(std::cos(y), std::sin(y));
    if (std::signbit(im)) {
        s = std::conj(s);
    }
    return s;
}

}  // namespace

void detail::require_2x2(Eigen::Index rows, Eigen::Index cols, const char* factory) {
    if (rows != 2 || cols != 2) {
        throw std::invalid_argument(std::string(factory) + ": the matrix must be 2x2, not " + std::to_string(rows) +
                                    "x" + std::to_string(cols));
    }
}

QGate make_gate_x(std::size_t qubit) { return one_qubit_gate(X, qubit); }

QGate make_gate_x1(std::size_t qubit) { return one_qubit_gate(X1, qubit); }

QGate make_gate_h(std::size_t qubit) { return one_qubit_gate(H, qubit); }

QGate make_gate_t(std::size_t qubit) { return one_qubit_gate(T, qubit); }

QGate make_gate_s(std::size_t qubit) { return one_qubit_gate(S, qubit); }

QGate make_gate_p(std::size_t qubit, double theta) { return one_qubit_gate(P, qubit, {theta}); }

QGate make_gate_rx(std::size_t qubit, double theta) { return one_qubit_gate(RX, qubit, {theta}); }

QGate make_gate_ry(std::size_t qubit, double theta) { return one_qubit_gate(RY, qubit, {theta}); }

QGate make_gate_rz(std::size_t qubit, double theta) { return one_qubit_gate(RZ, qubit, {theta}); }

QGate make_gate_u1(std::size_t qubit, double theta) { return one_qubit_gate(U1, qubit, {theta}); }

QGate make_gate_rphi(std::size_t qubit, double theta, double phi) { return one_qubit_gate(RPHI, qubit, {theta, phi}); }

QGate make_gate_u3(std::size_t qubit, double theta, double phi, double lambda) {
    return one_qubit_gate(U3, qubit, {theta, phi, lambda});
}

QGate make_gate_u3_from_matrix(std::size_t qubit, const Eigen::Matrix2cd& matrix) {
    // Scaling by det^(-1/2) makes the matrix special unitary; the U3 angles of that matrix then
    // reproduce it up to the dropped global phase.
    const Complex s = inverse_square_root(determinant(matrix));
    const Complex u00 = product(s, matrix(0, 0));
    const Complex u10 = product(s, matrix(1, 0));
    const Complex u11 = product(s, matrix(1, 1));

    const double g = std::atan2(abs_of(u10), abs_of(u00));
    const double theta = g + g;
    const double arg10 = arg_of(u10);
    const double arg11 = arg_of(u11);
    const double phi = (2.0 * arg10 + 2.0 * arg11) * 0.5;
    const double lambda = (2.0 * arg11 - 2.0 * arg10) * 0.5;
    return one_qubit_gate(U3, qubit, {theta, phi, lambda});
}

QGate make_gate_u4_from_matrix(std::size_t qubit, const Eigen::Matrix2cd& matrix) {
    // U4(alpha, beta, gamma, delta) = e^(i alpha) RZ(beta) RY(gamma) RZ(delta); alpha carries the
    // global phase, so the gate reproduces the matrix exactly.
    const double a = arg_of(determinant(matrix));
    const double alpha = a * 0.5;
    const double g = std::atan2(abs_of(matrix(1, 0)), abs_of(matrix(0, 0)));
    const double gamma = g + g;
    const double arg10 = arg_of(matrix(1, 0));
    const double arg11 = arg_of(matrix(1, 1));
    const double beta = (arg10 + arg11) - a;
    const double delta = arg11 - arg10;
    return one_qubit_gate(U4, qubit, {alpha, beta, gamma, delta});
}

QGate make_gate_cnot(std::size_t control, std::size_t target) {
    return QGateImplementation::implement(CNOT, {control, target}, {}, {});
}

QGate make_gate_cz(std::size_t first, std::size_t second) {
    return QGateImplementation::implement(CZ, {first, second}, {}, {});
}

}  // namespace Zelqor3
