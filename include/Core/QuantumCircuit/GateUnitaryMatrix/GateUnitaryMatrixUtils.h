#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <Eigen/Dense>

namespace Zelqor3 {
namespace GateUnitaryMatrixUtils {

// Folds control qubits into U. U acts on the targets sorted by qubit number (the lowest-numbered
// target in bit 0) and must be 2^t by 2^t for t targets. The result acts on the controls and
// targets together, sorted the same way: as U where every control bit is 1, as the identity
// elsewhere. The order within either list does not matter.
Eigen::MatrixXcd get_multi_controlled_unitary(const Eigen::MatrixXcd& u, const std::vector<std::size_t>& controls,
                                              const std::vector<std::size_t>& targets);

// Every string that keeps the '1' characters of `pattern` and sets its '0' characters in all
// ways, in ascending binary order (the leftmost free position changes slowest).
std::vector<std::string> enumerate_index_patterns(const std::string& pattern);

}  // namespace GateUnitaryMatrixUtils
}  // namespace Zelqor3

// Base of the framework's gate functors that its GPU kernels take to apply a gate. Nothing in this
// module makes or applies one; the declaration is kept so that both modules agree on it.
class BaseGateFun {
public:
    virtual ~BaseGateFun() {}
    virtual void set_targets(const std::vector<std::size_t>& targets) = 0;
    virtual void set_controls(const std::vector<std::size_t>& controls) = 0;
    virtual void set_matrix(const Eigen::MatrixXcd& matrix) = 0;
    virtual void set_dagger(bool dagger) = 0;
    virtual std::size_t qubit_count() const = 0;
    virtual void apply(void* state, std::size_t dimension) = 0;
};
