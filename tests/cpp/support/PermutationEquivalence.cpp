/*
 * Builds permutation matrices that move each logical qubit's index bit to its node's bit, and
 * checks that a routed unitary matches its input once the initial and final layouts are taken into
 * account. Every layout is validated as a permutation before any matrix is built.
 * equal_up_to_permutations computes V† P(final) U and passes it with P(initial) to
 * equal_up_to_phase from the dense simulator. is_permutation_up_to_phase stands on its own and
 * checks a single matrix.
 */
#include "PermutationEquivalence.h"

#include <complex>
#include <stdexcept>
#include <string>

#include "DenseSimulator.h"

namespace transpiler_test {

namespace {

// Rejects negative, out-of-range and repeated entries. For example, {0, 0, 1} fails on the second
// 0.
void require_permutation(const std::vector<int>& layout) {
    std::vector<bool> seen(layout.size(), false);
    for (int node : layout) {
        if (node < 0 || static_cast<std::size_t>(node) >= layout.size() || seen[node])
            throw std::invalid_argument("layout is not a permutation: node " + std::to_string(node));
        seen[node] = true;
    }
}

}  // namespace

Eigen::MatrixXcd layout_permutation(const std::vector<int>& layout) {
    require_permutation(layout);
    const std::size_t n = layout.size();
    // Keeps the 2^n by 2^n dense matrix within reach. At n = 20 it already has 2^40 entries.
    if (n > 20) throw std::invalid_argument("layout_permutation: too many qubits for a dense matrix");
    const auto dim = static_cast<Eigen::Index>(std::size_t{1} << n);
    Eigen::MatrixXcd p = Eigen::MatrixXcd::Zero(dim, dim);
    // Column x maps to the one row y whose bit layout[l] equals bit l of x. With layout {2, 0, 1}
    // and x = 1, logical 0 goes to node 2, so y = 4.
    for (std::size_t x = 0; x < static_cast<std::size_t>(dim); ++x) {
        std::size_t y = 0;
        for (std::size_t l = 0; l < n; ++l)
            if (x >> l & 1) y |= std::size_t{1} << layout[l];
        p(static_cast<Eigen::Index>(y), static_cast<Eigen::Index>(x)) = 1.0;
    }
    return p;
}

std::vector<int> complete_layout(const std::vector<int>& partial, std::size_t node_count) {
    std::vector<bool> used(node_count, false);
    for (int node : partial) {
        if (node < 0 || static_cast<std::size_t>(node) >= node_count || used[node])
            throw std::invalid_argument("complete_layout: bad or repeated node " + std::to_string(node));
        used[node] = true;
    }
    // Given entries keep their places, and free nodes are appended in ascending order. For
    // example, {3, 1} with 4 nodes becomes {3, 1, 0, 2}.
    std::vector<int> layout = partial;
    for (std::size_t node = 0; node < node_count; ++node)
        if (!used[node]) layout.push_back(static_cast<int>(node));
    return layout;
}

// Each column needs exactly one entry above tol, in a row no earlier column used. Each such entry
// must equal column 0's entry within tol, and that entry must have modulus 1 within tol.
// Non-square and empty matrices give false.
bool is_permutation_up_to_phase(const Eigen::MatrixXcd& m, double tol) {
    if (m.rows() != m.cols() || m.size() == 0) return false;
    std::complex<double> phase(0.0, 0.0);
    std::vector<bool> row_used(m.rows(), false);
    for (Eigen::Index col = 0; col < m.cols(); ++col) {
        Eigen::Index big = -1;
        for (Eigen::Index row = 0; row < m.rows(); ++row) {
            if (std::abs(m(row, col)) <= tol) continue;
            // A second entry above tol in the same column means this is not a permutation.
            if (big >= 0) return false;
            big = row;
        }
        if (big < 0 || row_used[big]) return false;
        row_used[big] = true;
        if (col == 0) phase = m(big, col);
        if (std::abs(m(big, col) - phase) > tol || std::abs(std::abs(phase) - 1.0) > tol) return false;
    }
    return true;
}

bool equal_up_to_permutations(const Eigen::MatrixXcd& routed_on_nodes, const Eigen::MatrixXcd& input_on_logical,
                              const std::vector<int>& initial_layout, const std::vector<int>& final_layout,
                              double tol) {
    if (routed_on_nodes.rows() != input_on_logical.rows() || routed_on_nodes.cols() != input_on_logical.cols())
        return false;
    // Mismatched matrix sizes return false, but layouts that do not fit 2^n rows, or that differ
    // in length from each other, throw.
    if ((std::size_t{1} << initial_layout.size()) != static_cast<std::size_t>(routed_on_nodes.rows()) ||
        initial_layout.size() != final_layout.size())
        throw std::invalid_argument("equal_up_to_permutations: layouts do not fit the unitaries");
    // The adjoint serves as V's inverse because V is unitary, which turns V P(initial) = P(final)
    // U into this product.
    const Eigen::MatrixXcd lhs = routed_on_nodes.adjoint() * layout_permutation(final_layout) * input_on_logical;
    return equal_up_to_phase(lhs, layout_permutation(initial_layout), tol);
}

}  // namespace transpiler_test
