/*
 * Builds the fixed matrices of the parameter-free gates once and hands the same object to every
 * caller. `c` is 1/√2. Eigen's comma initializer fills row by row, so each list reads as the
 * matrix's rows in order.
 */
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/MathConstants.h"

#include <cmath>
#include <complex>

namespace Zelqor3 {

namespace {

using cd = std::complex<double>;

constexpr double c = inv_sqrt2;

ConstantGateMatrices build_constant_gate_matrices() {
    const cd i(0.0, 1.0);
    const cd ic(0.0, c);
    const cd mic(0.0, -c);
    ConstantGateMatrices m;

    m.P0 << 1.0, 0.0, 0.0, 0.0;
    m.P1 << 0.0, 0.0, 0.0, 1.0;
    m.P00 = Eigen::Vector4cd(1.0, 1.0, 1.0, 0.0).asDiagonal();
    m.P11 = Eigen::Vector4cd(0.0, 0.0, 0.0, 1.0).asDiagonal();
    m.I << 1.0, 0.0, 0.0, 1.0;
    m.X << 0.0, 1.0, 1.0, 0.0;
    m.Y << 0.0, -i, i, 0.0;
    m.Z << 1.0, 0.0, 0.0, -1.0;
    m.X1 << c, mic, mic, c;
    m.Y1 << c, -c, c, c;
    m.Z1 << cd(c, -c), 0.0, 0.0, cd(c, c);
    m.H << c, c, c, -c;
    m.T << 1.0, 0.0, 0.0, cd(std::cos(quarter_pi), std::sin(quarter_pi));
    m.S << 1.0, 0.0, 0.0, i;

    m.CZ = Eigen::Vector4cd(1.0, 1.0, 1.0, -1.0).asDiagonal();
    // Rows 2 and 3 are exchanged, so bit 0 flips only when index bit 1 is set. Bit 1 is the
    // control and bit 0 the target, which is the layout the reordering code relies on.
    m.CNOT << 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0;
    m.MS << c, 0.0, 0.0, mic, 0.0, c, mic, 0.0, 0.0, mic, c, 0.0, mic, 0.0, 0.0, c;
    m.SWAP << 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0;
    m.ISWAP << 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, i, 0.0, 0.0, i, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0;
    m.SQISWAP << 1.0, 0.0, 0.0, 0.0, 0.0, c, ic, 0.0, 0.0, ic, c, 0.0, 0.0, 0.0, 0.0, 1.0;

    // Identity with indices 6 and 7 exchanged, so bit 0 flips only when bits 1 and 2 are both 1.
    // For example, 110 becomes 111.
    m.TOFFOLI = Eigen::MatrixXcd::Identity(8, 8);
    m.TOFFOLI(6, 6) = 0.0;
    m.TOFFOLI(7, 7) = 0.0;
    m.TOFFOLI(6, 7) = 1.0;
    m.TOFFOLI(7, 6) = 1.0;
    return m;
}

}  // namespace

const ConstantGateMatrices& constant_gate_matrices() {
    // Built on the first call and kept for the program's lifetime; later calls return a reference
    // to that same object.
    static const ConstantGateMatrices matrices = build_constant_gate_matrices();
    return matrices;
}

}  // namespace Zelqor3
