#pragma once

// Equivalence of a routed circuit and its input up to the qubit placements before and after routing.
//
// Conventions (qubit b is bit b of every index, as in DenseSimulator.h):
// - `input_on_logical` (U) is the input circuit's unitary on logical qubits 0 .. n - 1, where n is the
//   number of nodes: logical ids the circuit does not use ("spare" qubits) are included, so U and V have
//   the same size.
// - `routed_on_nodes` (V) is the routed circuit's unitary on physical nodes 0 .. n - 1.
// - A layout is a vector of n entries, layout[l] = the node that holds logical qubit l; it must be a
//   permutation of 0 .. n - 1 (complete_layout() fills spare logical qubits in).
// - P(layout) is the permutation matrix that moves logical bit l to node bit layout[l]:
//   P |x> = |y> with y_{layout[l]} = x_l.
//
// A routed circuit that starts with logical l on node initial[l] and ends with it on node final[l]
// satisfies V P(initial) = P(final) U, i.e. V^-1 P(final) U = P(initial); up to a global phase.

#include <cstddef>
#include <vector>

#include <Eigen/Dense>

namespace transpiler_test {

// The permutation matrix P(layout) described above. Throws std::invalid_argument when the layout is
// not a permutation of 0 .. layout.size() - 1.
Eigen::MatrixXcd layout_permutation(const std::vector<int>& layout);

// A layout of node_count entries: the given entries first, then the nodes no entry uses, ascending, for
// the remaining logical qubits. Throws std::invalid_argument for a repeated or out-of-range node.
std::vector<int> complete_layout(const std::vector<int>& partial, std::size_t node_count);

// True when m is a permutation matrix times one global phase (within tol per entry).
bool is_permutation_up_to_phase(const Eigen::MatrixXcd& m, double tol = 1e-8);

// True when V^-1 P(final) U equals P(initial) up to one global phase (within tol per entry).
bool equal_up_to_permutations(const Eigen::MatrixXcd& routed_on_nodes, const Eigen::MatrixXcd& input_on_logical,
                              const std::vector<int>& initial_layout, const std::vector<int>& final_layout,
                              double tol = 1e-8);

}  // namespace transpiler_test
