#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace Zelqor3 {

// The base name of a source path: the text after its last '/', or, when it has none, after its
// last '\', or else the whole path. It heads every error line and service log message.
std::string source_file_basename(const char* path);

// The next process-wide unique name for a prefix: "<prefix>_<n>", n counting from 0 per prefix.
// Safe to call from any thread.
std::string make_unique_name(const std::string& prefix);

// Numbers the registers made without a name (QuantumRegister0, QuantumRegister1, ...).
// Taken and advanced in one atomic step, since circuits are built on worker threads too.
extern std::atomic<std::size_t> quantum_register_counter;

// The one line that the circuit model (and the decomposition code) writes to standard error before
// it throws: "<base name> <line> <qualified function> <message>", ended by a line feed and a flush.
// The file, line and function are the fixed values each failure reports, passed by the caller;
// the file may be a base name or a full path.
void write_error_line(const char* source_file, int line, const char* function_name, const std::string& message);

// write_error_line, then std::runtime_error carrying the message alone.
[[noreturn]] void throw_with_error_line(const char* source_file, int line, const char* function_name,
                                        const std::string& message);

}  // namespace Zelqor3
