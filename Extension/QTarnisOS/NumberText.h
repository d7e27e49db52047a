#pragma once
// The numbers the service client reads from texts: the port of the service URL, and the numbers a
// task's result carries as texts (expectation values, the tomography fidelity). Failures carry the
// exception texts the service client has always reported ("invalid stod argument", "stoul argument
// out of range", ...): the C++ runtime on this platform only says "stod", and these texts reach
// logs and Python exceptions.

#include <string>

namespace QTarnisOS {

// The one reading of a number that a task's result holds as a text, on every path that reads one
// (synchronous runs, result getters, parse helpers): an optional '-', decimal digits, an optional
// fraction ('.' and digits) and an optional exponent ('e' or 'E', an optional sign, digits), with
// blanks, tabs, carriage returns and line feeds allowed before and after it, and nothing else: no
// '+' in front, no hexadecimal, no "nan" or "inf", no other text after the number, no white space
// inside it or of other kinds (vertical tab, form feed) around it, no text of white space alone.
// Any other text throws std::invalid_argument "invalid stod argument"; a number beyond the range
// of double (in size, or a non-zero value too small for any double) throws std::out_of_range
// "stod argument out of range".
double result_number(const std::string& text);

// std::stoul in base 10: leading blanks and a sign allowed, stops at the first non-digit.
unsigned long stoul_text(const std::string& text);

}  // namespace QTarnisOS
