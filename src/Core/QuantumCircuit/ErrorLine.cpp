/*
 * Reports a failure as one line on standard error and can then throw it. The line holds the source
 * file's base name, the line number, the function name and the message, separated by spaces. The
 * throwing form logs before it raises std::runtime_error with the same message.
 */
#include "Core/QuantumCircuit/ErrorLine.h"

#include <cstring>
#include <iostream>
#include <stdexcept>

namespace Zelqor3 {

// A '/' is looked for first, so "a/b\\c.cpp" gives "b\\c.cpp". A path with neither separator comes
// back whole.
std::string source_file_basename(const char* path) {
    if (const char* slash = std::strrchr(path, '/')) {
        return slash + 1;
    }
    if (const char* backslash = std::strrchr(path, '\\')) {
        return backslash + 1;
    }
    return path;
}

void write_error_line(const char* source_file, int line, const char* function_name, const std::string& message) {
    std::cerr << source_file_basename(source_file) << " " << line << " " << function_name << " " << message
              << std::endl;
}

void throw_with_error_line(const char* source_file, int line, const char* function_name, const std::string& message) {
    write_error_line(source_file, line, function_name, message);
    throw std::runtime_error(message);
}

}  // namespace Zelqor3
