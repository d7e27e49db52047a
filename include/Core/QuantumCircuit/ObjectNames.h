#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace Zelqor3 {

// The next process-wide unique name for a prefix: "<prefix>_<n>", n counting from 0 per prefix.
// Safe to call from any thread.
std::string make_unique_name(const std::string& prefix);

// Numbers the registers made without a name (QuantumRegister0, QuantumRegister1, ...).
// Taken and advanced in one atomic step, since circuits are built on worker threads too.
extern std::atomic<std::size_t> quantum_register_counter;

}  // namespace Zelqor3
