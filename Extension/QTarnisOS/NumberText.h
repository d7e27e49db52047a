#pragma once
// The standard text-to-number conversions with the exception texts the service client has always
// reported ("invalid stod argument", "stoul argument out of range", ...): the C++ runtime on this
// platform only says "stod", and these texts reach logs and Python exceptions.

#include <string>

namespace QTarnisOS {

// std::stod: leading blanks skipped, the longest numeric prefix taken.
double stod_text(const std::string& text);
// std::stoul in base 10: leading blanks and a sign allowed, stops at the first non-digit.
unsigned long stoul_text(const std::string& text);

}  // namespace QTarnisOS
