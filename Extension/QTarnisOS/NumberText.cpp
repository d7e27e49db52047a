#include "QTarnisOS/NumberText.h"

#include <charconv>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace QTarnisOS {

namespace {

constexpr const char* kNotANumber = "invalid stod argument";
constexpr const char* kOutOfRange = "stod argument out of range";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Blanks, tabs and line ends: what a service puts around a number it writes as a text (a line end
// after it, blanks to align it). Vertical tabs and form feeds are no part of such a text.
bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Skips a run of digits from `i`; false when there is none.
bool skip_digits(std::string_view text, std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i > start;
}

// One walk over the text, so that a text of millions of digits costs no more than reading it.
bool is_decimal_number(std::string_view text) {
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

std::string_view without_surrounding_white_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_white_space(text[begin])) ++begin;
    while (end > begin && is_white_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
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
    const std::string_view number = without_surrounding_white_space(text);
    if (!is_decimal_number(number)) throw std::invalid_argument(kNotANumber);
    // from_chars reads the decimal point whatever the locale and rounds correctly.
    double value = 0.0;
    const char* end = number.data() + number.size();
    const std::from_chars_result read = std::from_chars(number.data(), end, value);
    if (read.ec == std::errc::result_out_of_range) throw std::out_of_range(kOutOfRange);
    if (read.ec != std::errc() || read.ptr != end) throw std::invalid_argument(kNotANumber);
    return value;
}

unsigned long stoul_text(const std::string& text) {
    return converted("stoul", [&] { return std::stoul(text); });
}

}  // namespace QTarnisOS
