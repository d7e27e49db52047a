#pragma once

#include <string>

namespace Zelqor3 {

// The base name of a source path: the text after its last '/', or, when it has none, after its
// last '\', or else the whole path. It heads every error line and service log message.
std::string source_file_basename(const char* path);

// The one line that the circuit model, the decomposition code and the simulator run write to standard
// error before they throw: "<base name> <line> <qualified function> <message>", ended by a line feed and
// a flush. The file, line and function are the fixed values each failure reports, passed by the caller;
// the file may be a base name or a full path.
void write_error_line(const char* source_file, int line, const char* function_name, const std::string& message);

// write_error_line, then std::runtime_error carrying the message alone.
[[noreturn]] void throw_with_error_line(const char* source_file, int line, const char* function_name,
                                        const std::string& message);

}  // namespace Zelqor3
