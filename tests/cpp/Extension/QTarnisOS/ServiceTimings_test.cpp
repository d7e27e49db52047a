#include "QTarnisOS/ServiceTimings.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The service's own waits and retries; a change here changes what the service sees.
TEST(service_timings, defaults) {
    const QTarnisOS::ServiceTimings t;
    EXPECT_EQ(t.post_retry_interval, 3000ms);
    EXPECT_EQ(t.post_attempts, 11);
    EXPECT_EQ(t.poll_interval, 1000ms);
    EXPECT_EQ(t.handover_interval, 3000ms);
    EXPECT_EQ(t.handover_lookups, 3);
    EXPECT_EQ(t.heart_beat_interval, 2100ms);
    EXPECT_EQ(t.send_retry_interval, 1000ms);
    EXPECT_EQ(t.tcp_receive_timeout, 3000ms);
    EXPECT_EQ(t.request_timeout, 30000ms);
    EXPECT_EQ(t.getter_poll_interval, 2000ms);
}

TEST(service_timings, stop_check_interrupts_a_sleep) {
    int calls = 0;
    QTarnisOS::set_stop_check([&] { return ++calls == 3; });
    EXPECT_THROW(QTarnisOS::interruptible_sleep(10s), QTarnisOS::WaitInterrupted);
    EXPECT_EQ(calls, 3);
    QTarnisOS::set_stop_check(nullptr);
    EXPECT_NO_THROW(QTarnisOS::interruptible_sleep(1ms));
}
