/*
 * Builds the full 2^n × 2^n unitary of a nested circuit or a flat gate list, as a reference for
 * the transpiler tests. flatten walks nested circuits depth first and turns each gate into a
 * FlatGate that carries the controls added by enclosing scopes and its effective dagger. run then
 * starts from the identity and applies each gate's local_gate_matrix to every column. Barrier,
 * Measure, ECHO and IDLE are skipped. equal_exactly and equal_up_to_phase compare the results
 * entry by entry.
 */
#include "DenseSimulator.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>

namespace transpiler_test {

namespace {

using Complex = std::complex<double>;
const Complex kI(0.0, 1.0);

// Entries are taken in row order: a, b is the top row.
Eigen::Matrix2cd mat2(Complex a, Complex b, Complex c, Complex d) {
    Eigen::Matrix2cd m;
    m << a, b, c, d;
    return m;
}

// Any letter other than X, Y or Z gives the identity.
Eigen::Matrix2cd pauli(char which) {
    switch (which) {
        case 'X':
            return mat2(0, 1, 1, 0);
        case 'Y':
            return mat2(0, -kI, kI, 0);
        case 'Z':
            return mat2(1, 0, 0, -1);
        default:
            return Eigen::Matrix2cd::Identity();
    }
}

// Entry [2i + k][2j + l] = high(i, j) * low(k, l): `high` acts on local bit 1.
Eigen::Matrix4cd kron(const Eigen::Matrix2cd& high, const Eigen::Matrix2cd& low) {
    Eigen::Matrix4cd m;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l < 2; ++l) m(2 * i + k, 2 * j + l) = high(i, j) * low(k, l);
    return m;
}

Eigen::Matrix2cd rx(double t) {
    return mat2(std::cos(t / 2), -kI * std::sin(t / 2), -kI * std::sin(t / 2), std::cos(t / 2));
}
Eigen::Matrix2cd ry(double t) { return mat2(std::cos(t / 2), -std::sin(t / 2), std::sin(t / 2), std::cos(t / 2)); }
Eigen::Matrix2cd rz(double t) { return mat2(std::exp(-kI * (t / 2)), 0, 0, std::exp(kI * (t / 2))); }
// diag(1, e^(it)); T is this gate with t = π/4.
Eigen::Matrix2cd phase_gate(double t) { return mat2(1, 0, 0, std::exp(kI * t)); }
Eigen::Matrix2cd u3(double t, double f, double l) {
    return mat2(std::cos(t / 2), -std::exp(kI * l) * std::sin(t / 2), std::exp(kI * f) * std::sin(t / 2),
                std::exp(kI * (f + l)) * std::cos(t / 2));
}
// A global phase e^(ia) times Rz(b) Ry(g) Rz(d).
Eigen::Matrix2cd u4(double a, double b, double g, double d) { return std::exp(kI * a) * rz(b) * ry(g) * rz(d); }

// exp(-i t/2 P(bit 1) Q(bit 0)) = cos(t/2) - i sin(t/2) P (x) Q, since (P (x) Q)^2 = 1.
Eigen::Matrix4cd pauli_rotation(char on_bit1, char on_bit0, double t) {
    return std::cos(t / 2) * Eigen::Matrix4cd::Identity() - kI * std::sin(t / 2) * kron(pauli(on_bit1), pauli(on_bit0));
}

// U on local bit 1 when local bit 0 (the first target) is set.
Eigen::Matrix4cd controlled_on_bit1(const Eigen::Matrix2cd& u) {
    // Indices 1 and 3 are the two with bit 0 set, so u mixes only them, acting on bit 1; rows 0
    // and 2 stay as the identity.
    Eigen::Matrix4cd m = Eigen::Matrix4cd::Identity();
    m(1, 1) = u(0, 0);
    m(1, 3) = u(0, 1);
    m(3, 1) = u(1, 0);
    m(3, 3) = u(1, 1);
    return m;
}

// Throws if there are too few angles and ignores any extra ones. The reference returned is the
// gate's own vector.
const std::vector<double>& angles(const Zelqor3::QGate& gate, std::size_t needed) {
    if (gate.m_parameters.size() < needed)
        throw std::invalid_argument("dense simulator: gate " + std::to_string(gate.m_gate_type) + " needs " +
                                    std::to_string(needed) + " angles");
    return gate.m_parameters;
}

// These types leave the unitary unchanged and are passed over by run.
bool skipped(int type) {
    return type == Zelqor3::BARRIER || type == Zelqor3::Measure || type == Zelqor3::ECHO || type == Zelqor3::IDLE;
}

// One gate with the controls its enclosing circuits add and its effective dagger.
struct FlatGate {
    // Not owning: it points into the circuit or gate list passed in, which must outlive the flat
    // list.
    const Zelqor3::QGate* gate;
    // Controls from enclosing control scopes, merged with the gate's own only when it is applied.
    std::vector<std::size_t> extra_controls;
    // The XOR of every enclosing dagger and the gate's own flag.
    bool dagger;
};

void add_unique(std::vector<std::size_t>& list, const std::vector<std::size_t>& more) {
    for (std::size_t q : more)
        if (std::find(list.begin(), list.end(), q) == list.end()) list.push_back(q);
}

void flatten(const Zelqor3::QCircuit& circuit, const std::vector<std::size_t>& controls, bool daggered,
             std::vector<FlatGate>& out) {
    const std::size_t count = circuit.m_items.size();
    // Segments cover consecutive runs of items starting at index 0; items past the last segment
    // stay undaggered, and a segment longer than what remains is cut at count. For example,
    // segments {2, false}, {3, true} over 4 items give false, false, true, true.
    std::vector<bool> item_dagger(count, false);
    std::size_t start = 0;
    for (const auto& seg : circuit.m_dagger_segments) {
        for (std::size_t i = start; i < std::min(count, start + seg.length); ++i) item_dagger[i] = seg.daggered;
        start += seg.length;
    }
    for (std::size_t step = 0; step < count; ++step) {
        // A daggered circuit runs its items in reverse, since (AB)^† = B^† A^†.
        const std::size_t i = daggered ? count - 1 - step : step;
        std::vector<std::size_t> item_controls = controls;
        // A scope adds its controls to the first item_count items only.
        for (const auto& scope : circuit.m_control_scopes)
            if (i < scope.item_count) add_unique(item_controls, scope.controls);
        // The enclosing dagger and the item's segment flag cancel when both are set.
        const bool dagger = daggered != item_dagger[i];
        const auto& item = circuit.m_items[i];
        if (const auto* gate = std::get_if<Zelqor3::QGate>(&item)) {
            out.push_back({gate, std::move(item_controls), dagger != gate->m_dagger});
        } else {
            // Nested circuits recurse with the controls gathered so far, so the recursion is as
            // deep as the nesting.
            flatten(std::get<Zelqor3::QCircuit>(item), item_controls, dagger, out);
        }
    }
}

// U := G U for the gate G acting on `targets` (local bit j = targets[j]) when all `controls` are 1.
void apply(Eigen::MatrixXcd& u, const Eigen::MatrixXcd& local, const std::vector<std::size_t>& targets,
           const std::vector<std::size_t>& controls, std::size_t qubit_count) {
    // Throws if any target or control is not below qubit_count, or if a control is also a target.
    for (std::size_t q : targets)
        if (q >= qubit_count) throw std::invalid_argument("dense simulator: qubit " + std::to_string(q) + " too high");
    for (std::size_t q : controls) {
        if (q >= qubit_count) throw std::invalid_argument("dense simulator: qubit " + std::to_string(q) + " too high");
        if (std::find(targets.begin(), targets.end(), q) != targets.end())
            throw std::invalid_argument("dense simulator: qubit " + std::to_string(q) + " is target and control");
    }
    const std::size_t k = targets.size();
    const std::size_t local_dim = std::size_t{1} << k;
    // The matrix must be square with 2^k rows for k targets.
    if (static_cast<std::size_t>(local.rows()) != local_dim || local.cols() != local.rows())
        throw std::invalid_argument("dense simulator: matrix does not fit the targets");

    std::size_t target_mask = 0, control_mask = 0;
    for (std::size_t q : targets) target_mask |= std::size_t{1} << q;
    for (std::size_t q : controls) control_mask |= std::size_t{1} << q;
    // offsets[l] places the bits of local index l on the target qubits; for targets {3, 1}, l = 1,
    // 2, 3 map to 8, 2, 10.
    std::vector<std::size_t> offsets(local_dim, 0);
    for (std::size_t l = 0; l < local_dim; ++l)
        for (std::size_t j = 0; j < k; ++j)
            if (l >> j & 1) offsets[l] |= std::size_t{1} << targets[j];

    const std::size_t dim = std::size_t{1} << qubit_count;
    Eigen::VectorXcd in(local_dim);
    for (Eigen::Index col = 0; col < u.cols(); ++col) {
        // Each base with all target bits clear and all control bits set picks out one group of
        // local_dim entries in the column, and that group is replaced by local times itself. Doing
        // this for every column gives U := G U.
        for (std::size_t base = 0; base < dim; ++base) {
            if ((base & target_mask) != 0 || (base & control_mask) != control_mask) continue;
            for (std::size_t l = 0; l < local_dim; ++l) in(l) = u(base | offsets[l], col);
            const Eigen::VectorXcd result = local * in;
            for (std::size_t l = 0; l < local_dim; ++l) u(base | offsets[l], col) = result(l);
        }
    }
}

Eigen::MatrixXcd run(const std::vector<FlatGate>& gates, std::size_t qubit_count) {
    const auto dim = static_cast<Eigen::Index>(std::size_t{1} << qubit_count);
    // Gates are applied left-multiplied in order, so the result is the last gate times … times the
    // first.
    Eigen::MatrixXcd u = Eigen::MatrixXcd::Identity(dim, dim);
    for (const auto& flat : gates) {
        if (skipped(flat.gate->m_gate_type)) continue;
        Eigen::MatrixXcd local = local_gate_matrix(*flat.gate);
        // The adjoint is taken after the matrix is built, so daggered parameterised gates need no
        // negated angles.
        if (flat.dagger) local.adjointInPlace();
        // The gate's own controls come first, then the enclosing ones, with duplicates dropped.
        std::vector<std::size_t> controls = flat.gate->m_control_qubits;
        add_unique(controls, flat.extra_controls);
        apply(u, local, flat.gate->m_target_qubits, controls, qubit_count);
    }
    return u;
}

}  // namespace

// The first switch checks the target count for each listed type; unlisted types such as ORACLE
// skip that check. The second switch builds the matrix with the first target on local bit 0, and
// any type it does not handle throws.
Eigen::MatrixXcd local_gate_matrix(const Zelqor3::QGate& gate) {
    using namespace Zelqor3;
    const int type = gate.m_gate_type;
    const std::size_t targets = gate.m_target_qubits.size();
    auto need_targets = [&](std::size_t n) {
        if (targets != n)
            throw std::invalid_argument("dense simulator: gate " + std::to_string(type) + " needs " +
                                        std::to_string(n) + " targets");
    };
    switch (type) {
        case I:
        case X:
        case Y:
        case Z:
        case X1:
        case Y1:
        case Z1:
        case H:
        case T:
        case S:
        case P:
        case U1:
        case RX:
        case RY:
        case RZ:
        case RPHI:
        case U2:
        case U3:
        case U4:
            need_targets(1);
            break;
        case CNOT:
        case CZ:
        case CU:
        case CP:
        case MS:
        case RYY:
        case RXX:
        case RZZ:
        case RZX:
        case ISWAP:
        case SQISWAP:
        case SWAP:
            need_targets(2);
            break;
        case TOFFOLI:
            need_targets(3);
            break;
        default:
            break;
    }
    const double s2 = 1.0 / std::sqrt(2.0);
    switch (type) {
        case I:
            return Eigen::Matrix2cd::Identity();
        case X:
            return pauli('X');
        case Y:
            return pauli('Y');
        case Z:
            return pauli('Z');
        case X1:
            // X1, Y1 and Z1 are rotations by π/2 about their axes.
            return rx(M_PI / 2);
        case Y1:
            return ry(M_PI / 2);
        case Z1:
            return rz(M_PI / 2);
        case H:
            return mat2(s2, s2, s2, -s2);
        case T:
            return phase_gate(M_PI / 4);
        case S:
            return mat2(1, 0, 0, kI);
        case P:
        case U1:
            return phase_gate(angles(gate, 1)[0]);
        case RX:
            return rx(angles(gate, 1)[0]);
        case RY:
            return ry(angles(gate, 1)[0]);
        case RZ:
            return rz(angles(gate, 1)[0]);
        case RPHI: {
            const auto& a = angles(gate, 2);
            const double c = std::cos(a[0] / 2), s = std::sin(a[0] / 2);
            // a[0] is the rotation angle and a[1] sets the phase of the off-diagonal entries, -i
            // e^(∓i·a[1]) sin(a[0]/2).
            return mat2(c, -kI * std::exp(-kI * a[1]) * s, -kI * std::exp(kI * a[1]) * s, c);
        }
        case U2: {
            const auto& a = angles(gate, 2);
            // U2 is U3 with the first angle fixed at π/2.
            return u3(M_PI / 2, a[0], a[1]);
        }
        case U3: {
            const auto& a = angles(gate, 3);
            return u3(a[0], a[1], a[2]);
        }
        case U4: {
            const auto& a = angles(gate, 4);
            return u4(a[0], a[1], a[2], a[3]);
        }
        case CNOT:
            return controlled_on_bit1(pauli('X'));
        case CZ:
            return controlled_on_bit1(pauli('Z'));
        case CP:
            return controlled_on_bit1(phase_gate(angles(gate, 1)[0]));
        case CU: {
            const auto& a = angles(gate, 4);
            return controlled_on_bit1(u4(a[0], a[1], a[2], a[3]));
        }
        case MS:
            // MS has no parameters: it is an XX rotation by π/2.
            return pauli_rotation('X', 'X', M_PI / 2);
        case RXX:
            return pauli_rotation('X', 'X', angles(gate, 1)[0]);
        case RYY:
            return pauli_rotation('Y', 'Y', angles(gate, 1)[0]);
        case RZZ:
            return pauli_rotation('Z', 'Z', angles(gate, 1)[0]);
        case RZX:
            // Z on the first target (bit 0), X on the second (bit 1).
            return pauli_rotation('X', 'Z', angles(gate, 1)[0]);
        case ISWAP:
        case SQISWAP: {
            // ISWAP has 0 and i in the middle block; SQISWAP has 1/√2 and i/√2.
            const Complex diag = type == ISWAP ? 0.0 : s2;
            const Complex off = type == ISWAP ? kI : kI * s2;
            Eigen::Matrix4cd m = Eigen::Matrix4cd::Zero();
            m(0, 0) = m(3, 3) = 1;
            m(1, 1) = m(2, 2) = diag;
            m(1, 2) = m(2, 1) = off;
            return m;
        }
        case SWAP: {
            Eigen::Matrix4cd m = Eigen::Matrix4cd::Zero();
            m(0, 0) = m(3, 3) = m(1, 2) = m(2, 1) = 1;
            return m;
        }
        case TOFFOLI: {
            Eigen::MatrixXcd m = Eigen::MatrixXcd::Identity(8, 8);
            // Indices 3 and 7 are swapped: they are the ones with bits 0 and 1 set, so the first
            // two targets act as controls and bit 2 (the third target) is flipped.
            m(3, 3) = m(7, 7) = 0;
            m(3, 7) = m(7, 3) = 1;
            return m;
        }
        case ORACLE: {
            // The oracle must have exactly 2^targets rows and columns, more than 20 targets are
            // rejected, and the stored matrix is returned as it is.
            const auto dim = static_cast<Eigen::Index>(std::size_t{1} << targets);
            if (targets > 20 || gate.m_matrix.rows() != dim || gate.m_matrix.cols() != dim)
                throw std::invalid_argument("dense simulator: oracle matrix does not fit its targets");
            return gate.m_matrix;
        }
        default:
            throw std::invalid_argument("dense simulator: gate type " + std::to_string(type) + " is not supported");
    }
}

Eigen::MatrixXcd dense_unitary(const Zelqor3::QCircuit& circuit, std::size_t qubit_count) {
    std::vector<FlatGate> flat;
    // The top level starts with no controls and undaggered.
    flatten(circuit, {}, false, flat);
    return run(flat, qubit_count);
}

Eigen::MatrixXcd dense_unitary(const std::vector<Zelqor3::QGate>& gates, std::size_t qubit_count) {
    std::vector<FlatGate> flat;
    flat.reserve(gates.size());
    // A flat list has no enclosing scopes, so each gate keeps only its own dagger flag.
    for (const auto& gate : gates) flat.push_back({&gate, {}, gate.m_dagger});
    return run(flat, qubit_count);
}

bool equal_exactly(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b, double tol) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
    // Shapes must match and the largest entry-wise difference must be at most tol; two empty
    // matrices of the same shape are equal.
    return a.size() == 0 || (a - b).cwiseAbs().maxCoeff() <= tol;
}

bool equal_up_to_phase(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b, double tol) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
    if (a.size() == 0) return true;
    // The phase that best aligns b with a: the argument of <b, a>.
    const Complex overlap = b.conjugate().cwiseProduct(a).sum();
    // With zero overlap no phase can be found, so the comparison falls back to an exact one.
    if (std::abs(overlap) == 0.0) return equal_exactly(a, b, tol);
    const Complex phase = overlap / std::abs(overlap);
    return equal_exactly(a, phase * b, tol);
}

}  // namespace transpiler_test
