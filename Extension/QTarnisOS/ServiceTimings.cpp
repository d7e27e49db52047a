#include "QTarnisOS/ServiceTimings.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace QTarnisOS {

namespace {
std::mutex& stop_check_mutex() {
    static std::mutex m;
    return m;
}
StopCheck& stop_check_slot() {
    static StopCheck check;
    return check;
}
constexpr std::chrono::milliseconds kSlice{100};
}  // namespace

ServiceTimings& service_timings() {
    static ServiceTimings timings;
    return timings;
}

void set_stop_check(StopCheck check) {
    std::lock_guard<std::mutex> lock(stop_check_mutex());
    stop_check_slot() = std::move(check);
}

void check_stop() {
    StopCheck check;
    {
        std::lock_guard<std::mutex> lock(stop_check_mutex());
        check = stop_check_slot();
    }
    if (check && check()) throw WaitInterrupted{};
}

void interruptible_sleep(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        check_stop();
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kSlice));
    }
}

}  // namespace QTarnisOS
