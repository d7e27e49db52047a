#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Zelqor3 {
namespace gate_builders {

// The passes build millions of small gates in their translations and decompositions, so these builders give each
// gate exactly one target list and one angle list; the result is the gate the public factories would make.
inline QGate build_gate(int type, std::vector<std::size_t> targets, std::initializer_list<double> angles = {}) {
    static const std::vector<double> none;
    QGate gate(type, std::move(targets), none);
    gate.m_parameters.assign(angles);
    return gate;
}

inline QGate build_one(int type, std::size_t q) { return build_gate(type, std::vector<std::size_t>{q}); }
inline QGate build_one(int type, std::size_t q, std::initializer_list<double> angles) {
    return build_gate(type, std::vector<std::size_t>{q}, angles);
}

inline QGate build_x1(std::size_t q) { return build_one(X1, q); }
inline QGate build_h(std::size_t q) { return build_one(H, q); }
inline QGate build_s(std::size_t q) { return build_one(S, q); }
inline QGate build_t(std::size_t q) { return build_one(T, q); }
inline QGate build_p(std::size_t q, double theta) { return build_one(P, q, {theta}); }
inline QGate build_rx(std::size_t q, double theta) { return build_one(RX, q, {theta}); }
inline QGate build_ry(std::size_t q, double theta) { return build_one(RY, q, {theta}); }
inline QGate build_rz(std::size_t q, double theta) { return build_one(RZ, q, {theta}); }
inline QGate build_u1(std::size_t q, double theta) { return build_one(U1, q, {theta}); }
inline QGate build_rphi(std::size_t q, double theta, double phi) { return build_one(RPHI, q, {theta, phi}); }
inline QGate build_u3(std::size_t q, double theta, double phi, double lambda) {
    return build_one(U3, q, {theta, phi, lambda});
}
inline QGate build_cnot(std::size_t control, std::size_t target) {
    return build_gate(CNOT, std::vector<std::size_t>{control, target});
}
inline QGate build_cz(std::size_t first, std::size_t second) {
    return build_gate(CZ, std::vector<std::size_t>{first, second});
}

// A list of the given gates, moved in (a braced list would copy every one of them).
template <typename... Gates>
std::vector<QGate> gate_list(Gates&&... gates) {
    std::vector<QGate> out;
    out.reserve(sizeof...(Gates));
    (out.push_back(std::forward<Gates>(gates)), ...);
    return out;
}

}  // namespace gate_builders
}  // namespace Zelqor3
