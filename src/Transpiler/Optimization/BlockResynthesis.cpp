#include "Transpiler/Optimization/BlockResynthesis.h"

#include <algorithm>
#include <complex>
#include <stdexcept>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Utils/TwoQubitDecomposer.h"

namespace Zelqor3 {

namespace {

constexpr double kSingularValueFloor = 1e-6;
constexpr double kIdentityTolerance = 1e-12;

}  // namespace

Eigen::Matrix4cd kronecker_2x2(const Eigen::Matrix2cd& x, const Eigen::Matrix2cd& y) {
    Eigen::Matrix4cd m;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) m.block<2, 2>(2 * i, 2 * j) = x(i, j) * y;
    return m;
}

bool is_product_gate(const Eigen::Matrix4cd& u) {
    // For u = a (x) b the realigned matrix is the outer product of b's and a's entries: rank one.
    Eigen::Matrix4cd r;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c)
                for (int d = 0; d < 2; ++d) r(2 * b + d, 2 * a + c) = u(2 * a + b, 2 * c + d);
    const Eigen::JacobiSVD<Eigen::Matrix4cd> svd(r);
    const auto& values = svd.singularValues();
    return (values.array() > kSingularValueFloor).count() == 1;
}

std::pair<Eigen::Matrix2cd, Eigen::Matrix2cd> split_product_gate(const Eigen::Matrix4cd& u) {
    // Block (a, c) of a (x) b is a[a][c] * b. b comes from the block with the largest entries: a unitary's
    // largest corner is at least 1/sqrt(2), so a block that is a product only to within some small amount
    // gives a b that is off by hardly more than that amount (a small corner would divide it by its size).
    int ref_row = 0;
    int ref_col = 0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            if (u.block<2, 2>(2 * r, 2 * c).squaredNorm() > u.block<2, 2>(2 * ref_row, 2 * ref_col).squaredNorm()) {
                ref_row = r;
                ref_col = c;
            }
    const Eigen::Matrix2cd reference = u.block<2, 2>(2 * ref_row, 2 * ref_col);
    const Eigen::Matrix2cd b = reference / std::sqrt(reference.determinant());

    // Each corner is the multiple of b nearest to its block (a least-squares projection): no sign is guessed,
    // and a block that is nearly a multiple of b gets nearly that multiple.
    Eigen::Matrix2cd a;
    const double b_norm = b.squaredNorm();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) a(r, c) = (b.adjoint() * u.block<2, 2>(2 * r, 2 * c)).trace() / b_norm;
    return {a, b};
}

void unitary_synthesis(const DAGQCircuit& dag, const TwoQubitBlock& block, std::size_t index,
                       std::vector<QCircuit>& results, std::vector<std::uint8_t>& changed) {
    std::size_t two_qubit_gates = 0;
    for (std::uint64_t id : block.vertex_ids) {
        const QGate& gate = dag.vertex_index[id]->gate;
        if (gate.m_gate_type >= BARRIER) return;
        if (gate.qubits_num() == 2) ++two_qubit_gates;
    }
    if (two_qubit_gates < 2) return;

    const std::size_t r0 = std::min(block.qubits[0], block.qubits[1]);
    const std::size_t r1 = std::max(block.qubits[0], block.qubits[1]);
    const Eigen::Matrix2cd identity = Eigen::Matrix2cd::Identity();

    Eigen::Matrix4cd u = Eigen::Matrix4cd::Identity();
    for (std::uint64_t id : block.vertex_ids) {
        const QGate& gate = dag.vertex_index[id]->gate;
        const std::vector<std::size_t> qubits = gate.qubits();
        Eigen::Matrix4cd k;
        if (qubits.size() == 1 && (qubits[0] == r0 || qubits[0] == r1)) {
            const Eigen::Matrix2cd m = gate.matrix(true);
            k = qubits[0] == r0 ? kronecker_2x2(identity, m) : kronecker_2x2(m, identity);
        } else if (qubits.size() == 2) {
            k = gate.matrix(true);
        } else {
            throw std::runtime_error("unitary_synthesis error");
        }
        u = k * u;
    }

    if (is_product_gate(u)) {
        const auto [a, b] = split_product_gate(u);
        if (!matrix_equal_up_to_phase(a, identity, kIdentityTolerance))
            results[index].append_gate(make_gate_u4_from_matrix(r1, a));
        if (!matrix_equal_up_to_phase(b, identity, kIdentityTolerance))
            results[index].append_gate(make_gate_u4_from_matrix(r0, b));
    } else {
        results[index].append_gate(make_gate_oracle({r0, r1}, u));
    }
    changed[index] = 1;
}

}  // namespace Zelqor3
