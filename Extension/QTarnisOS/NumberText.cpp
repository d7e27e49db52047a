#include "QTarnisOS/NumberText.h"

#include <stdexcept>

namespace QTarnisOS {

namespace {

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

double stod_text(const std::string& text) {
    return converted("stod", [&] { return std::stod(text); });
}

unsigned long stoul_text(const std::string& text) {
    return converted("stoul", [&] { return std::stoul(text); });
}

}  // namespace QTarnisOS
