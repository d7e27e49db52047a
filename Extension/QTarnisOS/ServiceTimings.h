#pragma once
// Every wait and retry of the service client, in one place, with the service's defaults.
// Tests shorten them through service_timings(); no other code hard-codes a duration.

#include <chrono>
#include <functional>

namespace QTarnisOS {

struct ServiceTimings {
    std::chrono::milliseconds post_retry_interval{3000};  // between failed posts
    int post_attempts = 11;                               // the first post and ten retries
    std::chrono::milliseconds poll_interval{1000};        // task-state polling of a synchronous run
    std::chrono::milliseconds handover_interval{3000};    // between result hand-over lookups
    int handover_lookups = 3;
    std::chrono::milliseconds heart_beat_interval{2100};
    std::chrono::milliseconds send_retry_interval{1000};  // before a failed frame send is tried again
    std::chrono::milliseconds tcp_receive_timeout{3000};
    std::chrono::milliseconds request_timeout{30000};      // one whole HTTP request
    std::chrono::milliseconds getter_poll_interval{2000};  // result getters of the service object
    // Task-state queries in a row that fail, or whose reply holds no readable state, before a
    // wait for the task's state gives up (result getters and the polling of synchronous runs).
    int state_query_failures = 3;
};

// The process-wide timings; a fresh process starts with the defaults above.
ServiceTimings& service_timings();

// Thrown out of a wait when the stop check asks to abandon it (Ctrl-C in Python). It is not a
// std::exception on purpose: the service layers turn standard exceptions into logged failures,
// but an interruption must reach the caller. Every catch-all handler rethrows it.
struct WaitInterrupted {};

// Asked between the slices of every wait; returns true to abandon the wait. The Python binding
// installs one that looks for pending signals; by default nothing ever stops a wait.
using StopCheck = std::function<bool()>;
void set_stop_check(StopCheck check);

// Throws WaitInterrupted when the stop check asks for it.
void check_stop();

// Sleeps for the given time in slices of at most 100 ms, calling check_stop() between them.
void interruptible_sleep(std::chrono::milliseconds duration);

}  // namespace QTarnisOS
