/*
 * Reads TARNIS_SERVICE_TIMINGS, a comma-separated list of name=value items, and writes each value
 * into the shared ServiceTimings object that service_timings() returns. Each value is checked by
 * parse_number and stored by apply. A bad item throws std::invalid_argument, and the items before
 * it stay applied.
 */
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "QTarnisOS/ServiceTimings.h"
#include "tarnis_service/Bindings.h"

namespace tarnis_binding {

namespace {

// stoll skips leading spaces, so the whole text must be used and the value must not be negative.
// "250" gives 250, while "250ms" stops after 3 of 5 characters and "-1" is negative, so both are
// refused. An empty or out-of-range text makes stoll throw and is refused too.
long long parse_number(const std::string& name, const std::string& text) {
    std::size_t used = 0;
    long long value = -1;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value < 0) {
        throw std::invalid_argument("TARNIS_SERVICE_TIMINGS: bad value for " + name + ": '" + text + "'");
    }
    return value;
}

// Interval names take the value as milliseconds and the three count names take it as an int; if a
// name is repeated, its last value stays.
void apply(QTarnisOS::ServiceTimings& t, const std::string& name, long long value) {
    const std::chrono::milliseconds ms{value};
    if (name == "post_retry_interval")
        t.post_retry_interval = ms;
    else if (name == "post_attempts")
        t.post_attempts = static_cast<int>(value);
    else if (name == "poll_interval")
        t.poll_interval = ms;
    else if (name == "handover_interval")
        t.handover_interval = ms;
    else if (name == "handover_lookups")
        t.handover_lookups = static_cast<int>(value);
    else if (name == "heart_beat_interval")
        t.heart_beat_interval = ms;
    else if (name == "tcp_receive_timeout")
        t.tcp_receive_timeout = ms;
    else if (name == "request_timeout")
        t.request_timeout = ms;
    else if (name == "getter_poll_interval")
        t.getter_poll_interval = ms;
    else if (name == "state_query_failures")
        t.state_query_failures = static_cast<int>(value);
    else
        throw std::invalid_argument("TARNIS_SERVICE_TIMINGS: unknown timing '" + name + "'");
}

}  // namespace

void apply_timings_from_environment() {
    const char* setting = std::getenv("TARNIS_SERVICE_TIMINGS");
    // An unset variable leaves every timing as it is; empty items, as in "a=1,,b=2", are skipped.
    if (setting == nullptr) return;
    std::istringstream items{setting};
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item.empty()) continue;
        const auto eq = item.find('=');
        if (eq == std::string::npos) {
            throw std::invalid_argument("TARNIS_SERVICE_TIMINGS: expected name=value, got '" + item + "'");
        }
        const std::string name = item.substr(0, eq);
        apply(QTarnisOS::service_timings(), name, parse_number(name, item.substr(eq + 1)));
    }
}

}  // namespace tarnis_binding
