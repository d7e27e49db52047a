#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zelqor3 {

// The named qubit set of a circuit or program. The framework's core module shares this declaration
// (programs it builds arrive here as they are), so the members keep this order and these types,
// the reserved one included.
class QuantumRegister {
public:
    std::string m_name;
    std::size_t m_size = 0;
    std::vector<std::size_t> m_qubits;
    // Whether m_qubits is current for the circuit that owns the register; circuits and programs
    // set and clear it.
    bool m_qubits_valid = false;
    std::uint64_t m_reserved = 0;

    // An empty name draws the next numbered name; an empty qubit list means 0 .. size - 1.
    // A non-empty list must hold exactly `size` qubits.
    QuantumRegister(int size, std::string name, std::vector<std::size_t> qubits);

    QuantumRegister(const QuantumRegister&) = default;
    QuantumRegister(QuantumRegister&&) noexcept = default;
    QuantumRegister& operator=(const QuantumRegister&) = default;
    QuantumRegister& operator=(QuantumRegister&&) noexcept = default;
    ~QuantumRegister() = default;
};

}  // namespace Zelqor3
