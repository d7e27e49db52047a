#include "QTarnisOS/NumberText.h"

#include <charconv>
#include <stdexcept>
#include <system_error>

namespace QTarnisOS {

namespace {

constexpr const char* kNotANumber = "invalid stod argument";
constexpr const char* kOutOfRange = "stod argument out of range";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of digits from `i`; false when there is none.
bool skip_digits(const std::string& text, std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i > start;
}

// One walk over the text, so that a text of millions of digits costs no more than reading it.
bool is_decimal_number(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    if (!skip_digits(text, i)) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!skip_digits(text, i)) return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!skip_digits(text, i)) return false;
    }
    return i == text.size();
}

template <typename Convert>
auto converted(const char* name, Convert convert) {
    try {
        return convert();
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(std::string("invalid ") + name + " argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range(std::string(name) + " argument out of range");
    }
}

}  // namespace

double result_number(const std::string& text) {
    if (!is_decimal_number(text)) throw std::invalid_argument(kNotANumber);
    // from_chars reads the decimal point whatever the locale and rounds correctly.
    double value = 0.0;
    const char* end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    if (read.ec == std::errc::result_out_of_range) throw std::out_of_range(kOutOfRange);
    if (read.ec != std::errc() || read.ptr != end) throw std::invalid_argument(kNotANumber);
    return value;
}

unsigned long stoul_text(const std::string& text) {
    return converted("stoul", [&] { return std::stoul(text); });
}

}  // namespace QTarnisOS
