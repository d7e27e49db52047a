/*
 * Turns a gate type and its angle list into a unitary matrix. get_unitary_matrix returns the
 * matrix in the gate's own qubit order. get_unitary_matrix_order also re-lays the CNOT, CU, RZX,
 * TOFFOLI and oracle matrices by target qubit number, with the lowest-numbered qubit in index bit
 * 0. Both go through type_matrix, which reads constant_gate_matrices or the formula functions
 * after checking the angle count. Every failure goes through throw_with_error_line with a fixed
 * line number and function name, so it is logged and then thrown as std::runtime_error.
 */
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "Core/QuantumCircuit/ErrorLine.h"
#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Zelqor3 {

namespace {

// The line numbers that this unit's error lines report; logs and callers know the failures by them.
constexpr int line_order_one_arg = 343;
constexpr int line_order_rzx_one_arg = 360;
constexpr int line_order_targets = 366;
constexpr int line_order_oracle_size = 372;
constexpr int line_order_angles = 384;
constexpr int line_order_invalid_type = 406;
constexpr int line_type_angles = 469;
constexpr int line_type_one_arg = 476;
constexpr int line_type_invalid_type = 491;

constexpr const char* fn_type = "Zelqor3::get_unitary_matrix";
constexpr const char* fn_order = "Zelqor3::get_unitary_matrix_order";

using OneArgFunction = std::function<Eigen::MatrixXcd(double)>;
using OneArgTable = std::unordered_map<int, OneArgFunction>;

// Wraps a fixed-size 2x2 or 4x4 formula in a function returning a dynamic matrix, so one table can
// hold gates of both sizes.
template <typename Fixed>
OneArgFunction as_dynamic(Fixed (*formula)(double)) {
    return [formula](double theta) { return Eigen::MatrixXcd(formula(theta)); };
}

// Holds the same ten types that angles_needed counts as taking one angle; type_matrix sends
// exactly those ten here.
OneArgTable make_one_arg_table() {
    return {
        {P, as_dynamic(p_matrix)},     {RX, as_dynamic(rx_matrix)},   {RY, as_dynamic(ry_matrix)},
        {RZ, as_dynamic(rz_matrix)},   {U1, as_dynamic(u1_matrix)},   {CP, as_dynamic(cp_matrix)},
        {RYY, as_dynamic(ryy_matrix)}, {RXX, as_dynamic(rxx_matrix)}, {RZZ, as_dynamic(rzz_matrix)},
        {RZX, as_dynamic(rzx_matrix)},
    };
}

// Returns 0 for the fixed-matrix types and for unknown types, so require_angles lets both through.
std::size_t angles_needed(int gate_type) {
    switch (gate_type) {
        case P:
        case RX:
        case RY:
        case RZ:
        case U1:
        case CP:
        case RYY:
        case RXX:
        case RZZ:
        case RZX:
            return 1;
        case RPHI:
        case U2:
            return 2;
        case U3:
            return 3;
        case U4:
        case CU:
            return 4;
        default:
            return 0;
    }
}

// A short angle list would make the formulas read past its end.
void require_angles(int gate_type, const std::vector<double>& params, int line, const char* fn) {
    const std::size_t needed = angles_needed(gate_type);
    if (params.size() < needed)
        throw_with_error_line(
            __FILE__, line, fn,
            fmt::format("gate type {} needs {} parameters, {} given.", gate_type, needed, params.size()));
}

// Reports under the order function's line and name, since only get_unitary_matrix_order checks
// target counts.
void require_targets(int gate_type, const std::vector<std::size_t>& targets, std::size_t needed) {
    if (targets.size() < needed)
        throw_with_error_line(
            __FILE__, line_order_targets, fn_order,
            fmt::format("gate type {} needs {} target qubits, {} given.", gate_type, needed, targets.size()));
}

Eigen::MatrixXcd call_one_arg(const OneArgTable& table, int gate_type, double theta, int line, const char* fn) {
    const auto found = table.find(gate_type);
    if (found == table.end())
        throw_with_error_line(__FILE__, line, fn, "invalid type for gate_with_one_arg_functions.");
    return found->second(theta);
}

// The matrix of a gate type in its own qubit order; nothing for a type without a formula here.
std::optional<Eigen::MatrixXcd> type_matrix(int gate_type, const std::vector<double>& params,
                                            const OneArgTable& one_arg, int line_one_arg, int line_angles,
                                            const char* fn) {
    // The fixed matrices take no angles, so they are returned before require_angles; an empty
    // params list works for them.
    const auto& k = constant_gate_matrices();
    switch (gate_type) {
        case P0:
            return Eigen::MatrixXcd(k.P0);
        case P1:
            return Eigen::MatrixXcd(k.P1);
        case I:
            return Eigen::MatrixXcd(k.I);
        case X:
            return Eigen::MatrixXcd(k.X);
        case Y:
            return Eigen::MatrixXcd(k.Y);
        case Z:
            return Eigen::MatrixXcd(k.Z);
        case X1:
            return Eigen::MatrixXcd(k.X1);
        case Y1:
            return Eigen::MatrixXcd(k.Y1);
        case Z1:
            return Eigen::MatrixXcd(k.Z1);
        case H:
            return Eigen::MatrixXcd(k.H);
        case T:
            return Eigen::MatrixXcd(k.T);
        case S:
            return Eigen::MatrixXcd(k.S);
        case P00:
            return Eigen::MatrixXcd(k.P00);
        case P11:
            return Eigen::MatrixXcd(k.P11);
        case CNOT:
            return Eigen::MatrixXcd(k.CNOT);
        case CZ:
            return Eigen::MatrixXcd(k.CZ);
        case MS:
            return Eigen::MatrixXcd(k.MS);
        case ISWAP:
            return Eigen::MatrixXcd(k.ISWAP);
        case SQISWAP:
            return Eigen::MatrixXcd(k.SQISWAP);
        case SWAP:
            return Eigen::MatrixXcd(k.SWAP);
        case TOFFOLI:
            // TOFFOLI is already stored as a dynamic matrix, so it is returned without conversion.
            return k.TOFFOLI;
        default:
            break;
    }

    // An unknown type needs 0 angles, so it passes this check and falls to nullopt in the second
    // switch.
    require_angles(gate_type, params, line_angles, fn);
    switch (gate_type) {
        case P:
        case RX:
        case RY:
        case RZ:
        case U1:
        case CP:
        case RYY:
        case RXX:
        case RZZ:
        case RZX:
            // Only params[0] is read, and require_angles has already ensured that it exists.
            return call_one_arg(one_arg, gate_type, params[0], line_one_arg, fn);
        case RPHI:
            return Eigen::MatrixXcd(rphi_matrix(params[0], params[1]));
        case U2:
            return Eigen::MatrixXcd(u2_matrix(params[0], params[1]));
        case U3:
            return Eigen::MatrixXcd(u3_matrix(params[0], params[1], params[2]));
        case U4:
            return Eigen::MatrixXcd(u4_matrix(params[0], params[1], params[2], params[3]));
        case CU:
            return Eigen::MatrixXcd(cu_matrix(params[0], params[1], params[2], params[3]));
        default:
            return std::nullopt;
    }
}

// Basis-index permutations for the common orders, each mapping index i to q[i]: the two-qubit
// exchange, then on three qubits: bits 0 and 1 exchanged; bits 1 and 2 exchanged; bit 0 to 1,
// 1 to 2, 2 to 0; bit 0 to 2, 1 to 0, 2 to 1; bits 0 and 2 exchanged.
const std::vector<std::vector<int>>& qubit_order_permutations() {
    static const std::vector<std::vector<int>> permutations = {
        {0, 2, 1, 3},
        {0, 2, 1, 3, 4, 6, 5, 7},
        {0, 1, 4, 5, 2, 3, 6, 7},
        {0, 2, 4, 6, 1, 3, 5, 7},
        {0, 4, 1, 5, 2, 6, 3, 7},
        {0, 4, 2, 6, 1, 5, 3, 7},
    };
    return permutations;
}

// The permutation that moves bit j of an index to bit rank[j]; empty for the identity.
std::vector<int> index_permutation(const std::vector<int>& rank) {
    const std::size_t n = rank.size();
    bool identity = true;
    for (std::size_t j = 0; j < n; ++j) identity = identity && rank[j] == static_cast<int>(j);
    // An empty result tells the caller to keep the matrix unchanged.
    if (identity) return {};

    for (const auto& q : qubit_order_permutations()) {
        if (q.size() != (std::size_t{1} << n)) continue;
        bool match = true;
        // A bit permutation is fixed by where each single-bit index 1<<j goes, so checking those n
        // entries is enough. For rank {1, 0}: q[1] == 2 and q[2] == 1, which selects {0, 2, 1, 3}.
        for (std::size_t j = 0; j < n && match; ++j) match = q[std::size_t{1} << j] == (1 << rank[j]);
        if (match) return q;
    }

    // Fallback for orders not in the table: each set bit j of i moves to bit rank[j]. For n = 3
    // and rank {2, 0, 1}, index 3 (bits 0 and 1) becomes 4 | 1 = 5.
    std::vector<int> q(std::size_t{1} << n, 0);
    for (std::size_t i = 0; i < q.size(); ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i >> j & 1) q[i] |= 1 << rank[j];
    return q;
}

// Lays a matrix whose index bit j belongs to the qubit owners[j] on those qubits sorted by number,
// the lowest-numbered in bit 0. Of two equal qubit numbers the higher bit takes the lower place.
Eigen::MatrixXcd to_sorted_qubit_order(const Eigen::MatrixXcd& m, const std::vector<std::size_t>& owners) {
    const std::size_t n = owners.size();
    std::vector<int> rank(n, 0);
    // rank[j] counts the owners with smaller qubit numbers, plus equal ones at higher positions.
    // For owners {5, 2}: rank = {1, 0}, so qubit 5's bit moves to bit 1.
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = 0; k < n; ++k)
            if (owners[k] < owners[j] || (owners[k] == owners[j] && k > j)) ++rank[j];

    const std::vector<int> q = index_permutation(rank);
    if (q.empty()) return m;
    Eigen::MatrixXcd out(m.rows(), m.cols());
    for (Eigen::Index j = 0; j < m.cols(); ++j)
        for (Eigen::Index i = 0; i < m.rows(); ++i) out(q[i], q[j]) = m(i, j);
    return out;
}

// An oracle's stored matrix gives index bit j to its j-th target.
Eigen::MatrixXcd oracle_in_target_order(const QGate& gate) {
    const auto& targets = gate.m_target_qubits;
    const Eigen::MatrixXcd& stored = gate.m_matrix;
    const std::size_t t = targets.size();
    // t < 63 keeps the shift inside 64 bits. The matrix must be square with side exactly 2^t, or
    // the permutation would index outside it.
    const bool fits = t < 63 && stored.rows() == stored.cols() &&
                      static_cast<std::uint64_t>(stored.rows()) == (std::uint64_t{1} << t);
    if (!fits)
        throw_with_error_line(
            __FILE__, line_order_oracle_size, fn_order,
            fmt::format("oracle matrix of {}x{} does not fit {} target qubits.", stored.rows(), stored.cols(), t));
    return to_sorted_qubit_order(stored, targets);
}

}  // namespace

// Returns 0 both for fixed-matrix types and for types without a formula.
std::size_t gate_angle_count(int gate_type) { return angles_needed(gate_type); }

Eigen::MatrixXcd get_unitary_matrix(int gate_type, std::vector<double> params) {
    // Built on the first call; each of the two public functions keeps its own table.
    static const OneArgTable gate_with_one_arg_functions = make_one_arg_table();

    auto m = type_matrix(gate_type, params, gate_with_one_arg_functions, line_type_one_arg, line_type_angles, fn_type);
    // type_matrix returns nothing only for types without a formula, and that is reported here as
    // an invalid type.
    if (!m)
        throw_with_error_line(__FILE__, line_type_invalid_type, fn_type,
                              "invalid gate type : " + std::to_string(gate_type));
    return std::move(*m);
}

Eigen::MatrixXcd get_unitary_matrix_order(const QGate& gate, std::vector<double> params) {
    static const OneArgTable gate_with_one_arg_functions = make_one_arg_table();

    const int gate_type = gate.gate_type();
    // An out-of-range type stops here, before any target or angle check.
    if (gate_type < P0 || gate_type == 14 || gate_type > TOFFOLI)
        throw_with_error_line(__FILE__, line_order_invalid_type, fn_order,
                              "invalid gate type : " + std::to_string(gate_type));

    const auto& targets = gate.m_target_qubits;
    const auto& k = constant_gate_matrices();
    switch (gate_type) {
        case CNOT:
            require_targets(gate_type, targets, 2);
            // targets[0] is the control. If its qubit number is higher, it lands in bit 1 after
            // sorting, which is the stored CNOT layout. Otherwise the control is bit 0; equal
            // numbers also take this form.
            if (targets[0] > targets[1]) return k.CNOT;
            return make_controlled_4x4_low(k.X);
        case CU:
            // the first target (the control) is b1
            require_targets(gate_type, targets, 2);
            require_angles(gate_type, params, line_order_angles, fn_order);
            // cu_matrix controls on bit 1, so bit 0 is owned by targets[1]. For targets {0, 4}:
            // owners {4, 0} give rank {1, 0}, and control qubit 0 ends up in bit 0.
            return to_sorted_qubit_order(cu_matrix(params[0], params[1], params[2], params[3]),
                                         {targets[1], targets[0]});
        case RZX:
            require_targets(gate_type, targets, 2);
            require_angles(gate_type, params, line_order_angles, fn_order);
            // Bit 0 (the Z side) belongs to targets[0] and bit 1 (the X side) to targets[1].
            return to_sorted_qubit_order(
                call_one_arg(gate_with_one_arg_functions, RZX, params[0], line_order_rzx_one_arg, fn_order),
                {targets[0], targets[1]});
        case ORACLE:
            // The oracle's size is checked against its own target list, not through
            // require_targets.
            return oracle_in_target_order(gate);
        case TOFFOLI:
            // two controls, then the flipped qubit, which the fixed matrix keeps in b0
            require_targets(gate_type, targets, 3);
            // The owners are listed from bit 0 upward: the flipped qubit targets[2], then
            // targets[1], then targets[0].
            return to_sorted_qubit_order(k.TOFFOLI, {targets[2], targets[1], targets[0]});
        default:
            // Other types are not reordered; this matches get_unitary_matrix except that errors
            // report the order function's lines.
            return std::move(*type_matrix(gate_type, params, gate_with_one_arg_functions, line_order_one_arg,
                                          line_order_angles, fn_order));
    }
}

}  // namespace Zelqor3
