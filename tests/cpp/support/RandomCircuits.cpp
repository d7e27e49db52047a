/*
 * Produces seeded random gate lists, circuits and unitaries for property tests, so that one seed
 * always gives the same output. A single Draw wraps std::mt19937_64 and makes every random choice
 * from its raw bits, so the order of draws fixes the result. draw_gate tries, in a fixed order, a
 * barrier, a measure, an oracle, a Toffoli, and then an ordinary one- or two-qubit gate, as set by
 * RandomCircuitOptions. random_gates repeats it with one Draw for the whole list, random_circuit
 * appends that list gate by gate, and random_unitary uses a fresh Draw of its own.
 */
#include "RandomCircuits.h"

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"

namespace transpiler_test {

namespace {

using namespace Zelqor3;

// Draws through the generator's raw bits only, so that results do not depend on the standard library.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : engine_(seed) {}

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    // A share of zero or less returns false without drawing, so disabled options use up none of
    // the stream.
    bool chance(double p) { return p > 0.0 && unit() < p; }
    // Uniform in [0, n).
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(unit() * static_cast<double>(n)); }
    // Uniform in [-2π, 2π).
    double angle() { return (2.0 * unit() - 1.0) * M_PI * 2.0; }
    // Standard normal by Box-Muller.
    double normal() {
        // 1 - unit() lies in (0, 1], so the logarithm never sees zero.
        const double u1 = 1.0 - unit();
        const double u2 = unit();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    }
    std::uint64_t bits() { return engine_(); }

private:
    std::mt19937_64 engine_;
};

std::vector<double> draw_angles(Draw& draw, int type) {
    // One angle per parameter of the type. Types without angles use up no draws.
    std::vector<double> angles(gate_angle_count(type));
    for (double& a : angles) a = draw.angle();
    return angles;
}

// Distinct qubits, drawn without replacement.
std::vector<std::size_t> distinct_qubits(Draw& draw, std::size_t qubits, std::size_t count) {
    // A partial Fisher-Yates shuffle: pick lies in [k, qubits), and the chosen qubit is moved into
    // slot k. The caller must ask for no more than qubits, which the width checks in draw_gate
    // ensure.
    std::vector<std::size_t> pool(qubits);
    for (std::size_t i = 0; i < qubits; ++i) pool[i] = i;
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t pick = k + draw.below(qubits - k);
        std::swap(pool[k], pool[pick]);
        out.push_back(pool[k]);
    }
    return out;
}

// QR of a complex Gaussian matrix. Each column of Q is then scaled by the phase of R's matching
// diagonal entry.
Eigen::MatrixXcd unitary_from(Draw& draw, Eigen::Index dim) {
    Eigen::MatrixXcd g(dim, dim);
    for (Eigen::Index i = 0; i < dim; ++i)
        for (Eigen::Index j = 0; j < dim; ++j) g(i, j) = {draw.normal(), draw.normal()};
    Eigen::HouseholderQR<Eigen::MatrixXcd> qr(g);
    Eigen::MatrixXcd q = qr.householderQ();
    const Eigen::MatrixXcd r = qr.matrixQR().triangularView<Eigen::Upper>();
    for (Eigen::Index j = 0; j < dim; ++j) {
        const std::complex<double> d = r(j, j);
        // A zero diagonal entry has no phase, so that column is left unchanged.
        if (std::abs(d) > 0) q.col(j) *= d / std::abs(d);
    }
    return q;
}

QGate draw_gate(Draw& draw, std::size_t qubits, const RandomCircuitOptions& options) {
    const auto& one_types = options.one_qubit_types.empty() ? all_one_qubit_types() : options.one_qubit_types;
    const auto& two_types = options.two_qubit_types.empty() ? all_two_qubit_types() : options.two_qubit_types;

    // The order of these checks is part of what a seed means, because reordering them changes
    // every circuit drawn from a given seed.
    if (draw.chance(options.barrier_share)) {
        std::vector<std::size_t> all(qubits);
        for (std::size_t i = 0; i < qubits; ++i) all[i] = i;
        return QGate(BARRIER, all, std::vector<double>{});
    }
    if (draw.chance(options.measure_share)) return QGate(Measure, {draw.below(qubits)}, std::vector<double>{});
    // The width test comes before the draw, so narrow circuits never use up that draw.
    if (qubits >= 2 && draw.chance(options.oracle_share)) {
        QGate gate = make_gate_oracle(distinct_qubits(draw, qubits, 2), unitary_from(draw, 4));
        if (draw.chance(options.dagger_share)) gate.set_dagger(true);
        return gate;
    }
    if (qubits >= 3 && draw.chance(options.toffoli_share)) {
        QGate gate = QGateImplementation::implement(TOFFOLI, distinct_qubits(draw, qubits, 3), {}, {});
        if (draw.chance(options.dagger_share)) gate.set_dagger(true);
        return gate;
    }

    // A one-qubit type drawn with a control targets pair[0] and is controlled by pair[1].
    QGate gate = [&] {
        if (qubits >= 2 && !two_types.empty() && draw.chance(options.two_qubit_share)) {
            const int type = two_types[draw.below(two_types.size())];
            return QGateImplementation::implement(type, distinct_qubits(draw, qubits, 2), {}, draw_angles(draw, type));
        }
        const int type = one_types[draw.below(one_types.size())];
        if (qubits >= 2 && draw.chance(options.control_share)) {
            const auto pair = distinct_qubits(draw, qubits, 2);
            return QGateImplementation::implement(type, {pair[0]}, {pair[1]}, draw_angles(draw, type));
        }
        return QGateImplementation::implement(type, {draw.below(qubits)}, {}, draw_angles(draw, type));
    }();
    // Ordinary gates get their dagger draw here. Oracles and Toffolis get theirs above, and
    // barriers and measures never get one.
    if (draw.chance(options.dagger_share)) gate.set_dagger(true);
    return gate;
}

}  // namespace

const std::vector<int>& all_one_qubit_types() {
    // Built once on first call, and the same list is returned on every call after that.
    static const std::vector<int> types = {I, X, Y, Z, X1, Y1, Z1, H, T, S, P, RX, RY, RZ, RPHI, U1, U2, U3, U4};
    return types;
}

const std::vector<int>& all_two_qubit_types() {
    static const std::vector<int> types = {CNOT, CZ, CU, CP, MS, RYY, RXX, RZZ, RZX, ISWAP, SQISWAP, SWAP};
    return types;
}

std::vector<QGate> random_gates(std::uint64_t seed, std::size_t qubits, std::size_t gates,
                                const RandomCircuitOptions& options) {
    // A request for zero gates returns an empty list, but zero qubits throws.
    if (qubits == 0) throw std::invalid_argument("random_gates: a circuit needs at least one qubit");
    Draw draw(seed);
    std::vector<QGate> out;
    out.reserve(gates);
    for (std::size_t i = 0; i < gates; ++i) out.push_back(draw_gate(draw, qubits, options));
    return out;
}

QCircuit random_circuit(std::uint64_t seed, std::size_t qubits, std::size_t gates,
                        const RandomCircuitOptions& options) {
    QCircuit circuit;
    // Each drawn gate becomes one circuit item.
    for (auto& gate : random_gates(seed, qubits, gates, options)) circuit.append_gate(std::move(gate));
    return circuit;
}

Eigen::MatrixXcd random_unitary(std::uint64_t seed, Eigen::Index dim) {
    // A fresh Draw, independent of any circuit drawn with the same seed.
    Draw draw(seed);
    return unitary_from(draw, dim);
}

}  // namespace transpiler_test
