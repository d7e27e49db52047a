/*
 * Rewrites a gate of at most two qubits into CZ and U4 gates by giving its unitary and qubits to
 * the shared two-qubit decomposer.
 */
#include <stdexcept>

#include "Transpiler/Translation/TranslationFunctions.h"
#include "Utils/TwoQubitDecomposer.h"

namespace Zelqor3 {

std::vector<QGate> translate_oracle_to_cx_u4(const QGate& gate) {
    if (gate.qubits_num() > 2) {
        throw std::runtime_error("translate_oracle_to_cx_u4 only support two qubits oracle");
    }
    return shared_two_qubit_decomposer().decompose(gate.matrix(false), gate.qubits()).expanded_gates(false);
}

}  // namespace Zelqor3
