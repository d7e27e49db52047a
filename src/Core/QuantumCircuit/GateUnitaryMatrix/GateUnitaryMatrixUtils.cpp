/*
 * Expands a matrix U on some target qubits into the full 2^n matrix over targets and controls
 * together. The result acts as U where every control bit is 1 and as the identity everywhere else.
 * enumerate_index_patterns lists the basis indices with controls fixed at 1 and targets free.
 * get_multi_controlled_unitary sorts those indices and scatters U's entries onto them.
 */
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "Core/QuantumCircuit/ErrorLine.h"

namespace Zelqor3 {
namespace GateUnitaryMatrixUtils {

namespace {

constexpr int line_too_many_qubits = 64;
constexpr int line_not_square = 71;
constexpr int line_size_mismatch = 76;
constexpr const char* fn_expand = "Zelqor3::GateUnitaryMatrixUtils::get_multi_controlled_unitary";

// d*d entries must stay countable by the matrix library's signed 64-bit index.
constexpr std::size_t max_expanded_qubits = 31;

// Fills the free positions depth-first, '0' before '1', giving 2^k strings in ascending binary
// order. The recursion depth equals the number of free positions.
void enumerate_from(std::string& working, const std::vector<int>& free_positions, std::size_t depth,
                    std::vector<std::string>& out) {
    if (depth == free_positions.size()) {
        out.push_back(working);
        return;
    }
    working[free_positions[depth]] = '0';
    enumerate_from(working, free_positions, depth + 1, out);
    working[free_positions[depth]] = '1';
    enumerate_from(working, free_positions, depth + 1, out);
}

}  // namespace

// Only '0' characters are free; every other character is kept. For example, "01" gives "01" and
// "11".
std::vector<std::string> enumerate_index_patterns(const std::string& pattern) {
    std::vector<int> free_positions;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == '0') free_positions.push_back(static_cast<int>(i));

    std::vector<std::string> out;
    out.reserve(std::size_t{1} << free_positions.size());
    std::string working = pattern;
    enumerate_from(working, free_positions, 0, out);
    return out;
}

Eigen::MatrixXcd get_multi_controlled_unitary(const Eigen::MatrixXcd& u, const std::vector<std::size_t>& controls,
                                              const std::vector<std::size_t>& targets) {
    const std::size_t n = controls.size() + targets.size();
    // Checked first, so the shift 1 << n and the d×d allocation stay inside the index range.
    if (n > max_expanded_qubits)
        throw_with_error_line(__FILE__, line_too_many_qubits, fn_expand,
                              fmt::format("matrix dimension 2^{} too large.", n));
    if (u.rows() != u.cols()) throw_with_error_line(__FILE__, line_not_square, fn_expand, "matrix U not square");
    // U must cover exactly the targets, or its entries would land outside the expanded index set.
    const std::size_t t = targets.size();
    // t is bounded before the shift, so a huge target list cannot overflow 1 << t.
    if (t > max_expanded_qubits || static_cast<std::uint64_t>(u.rows()) != (std::uint64_t{1} << t))
        throw_with_error_line(__FILE__, line_size_mismatch, fn_expand,
                              fmt::format("matrix U of dimension {} does not fit {} target qubits.", u.rows(), t));

    const auto d = static_cast<Eigen::Index>(std::uint64_t{1} << n);
    Eigen::MatrixXcd r = Eigen::MatrixXcd::Identity(d, d);

    std::vector<std::size_t> all = controls;
    all.insert(all.end(), targets.begin(), targets.end());
    std::sort(all.begin(), all.end());
    std::string pattern;
    pattern.reserve(all.size());
    // '0' marks a target and '1' a control. After the reverse, the lowest-numbered qubit is the
    // last character, which is bit 0 when the string is read as binary. For controls {0} and
    // targets {2}: "10" becomes "01", giving indices 1 and 3.
    for (std::size_t q : all)
        pattern.push_back(std::find(targets.begin(), targets.end(), q) != targets.end() ? '0' : '1');
    std::reverse(pattern.begin(), pattern.end());

    // An empty pattern (no qubits at all) is not a number: std::invalid_argument.
    std::vector<Eigen::Index> m;
    for (const auto& s : enumerate_index_patterns(pattern))
        m.push_back(static_cast<Eigen::Index>(std::stoull(s, nullptr, 2)));
    // U's index i maps to the i-th smallest index, so U's own bit order follows the targets sorted
    // by qubit number.
    std::sort(m.begin(), m.end());

    for (Eigen::Index j = 0; j < u.cols(); ++j)
        for (Eigen::Index i = 0; i < u.rows(); ++i) r(m[i], m[j]) = u(i, j);
    return r;
}

}  // namespace GateUnitaryMatrixUtils
}  // namespace Zelqor3
