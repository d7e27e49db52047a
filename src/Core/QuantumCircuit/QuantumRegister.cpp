/*
 * Builds a register of a given size, names it automatically when no name is given, and fills it
 * with either the supplied qubit indices or 0 up to size minus 1.
 */
#include "Core/QuantumCircuit/QuantumRegister.h"

#include <numeric>
#include <utility>

#include "Core/QuantumCircuit/ErrorLine.h"
#include "Core/QuantumCircuit/ObjectNames.h"

namespace Zelqor3 {

QuantumRegister::QuantumRegister(int size, std::string name, std::vector<std::size_t> qubits) {
    const auto count = static_cast<std::int64_t>(size);
    // Checked before anything else, so a refused register consumes no number.
    if (!qubits.empty() && static_cast<std::int64_t>(qubits.size()) != count) {
        throw_with_error_line("QuantumRegister.h", 110, "Zelqor3::QuantumRegister::QuantumRegister",
                              "error number of qubits provided.");
    }

    m_name = std::move(name);
    m_size = static_cast<std::size_t>(count);
    if (m_name.empty()) {
        m_name = "QuantumRegister" + std::to_string(quantum_register_counter.fetch_add(1));
    }

    // For example, size 3 with no qubits gives {0, 1, 2}; supplied qubits are kept in the order
    // given.
    if (qubits.empty()) {
        m_qubits.resize(m_size);
        std::iota(m_qubits.begin(), m_qubits.end(), std::size_t{0});
    } else {
        m_qubits = std::move(qubits);
    }
}

}  // namespace Zelqor3
