/*
 * Tests make_unique_name, which appends an underscore and a counter to a prefix. Each prefix has
 * its own counter, starting at zero and shared across all calls in the process. The tests check
 * per-prefix counting, the empty prefix, and that concurrent callers get distinct, gap-free
 * numbers.
 */
#include "Core/QuantumCircuit/ObjectNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Zelqor3;

TEST(make_unique_name, each_prefix_counts_from_zero) {
    // Prefixes unique to this test, so their counters are known to start at zero.
    EXPECT_EQ(make_unique_name("UniqueNameTestA"), "UniqueNameTestA_0");
    EXPECT_EQ(make_unique_name("UniqueNameTestA"), "UniqueNameTestA_1");
    // A new prefix starts at zero regardless of how far another prefix has counted.
    EXPECT_EQ(make_unique_name("UniqueNameTestB"), "UniqueNameTestB_0");
    EXPECT_EQ(make_unique_name("UniqueNameTestA"), "UniqueNameTestA_2");
}

TEST(make_unique_name, empty_prefix_gives_separator_and_number) {
    // The empty prefix may have been used elsewhere in the process, so the current number is read
    // rather than assumed.
    const std::string first = make_unique_name("");
    // rfind with position 0 matches only at the start, so this checks the name begins with the
    // separator.
    ASSERT_EQ(first.rfind("_", 0), 0u);
    const long n = std::stol(first.substr(1));
    // The next call on the same prefix must give exactly the following number.
    EXPECT_EQ(make_unique_name(""), "_" + std::to_string(n + 1));
}

TEST(make_unique_name, concurrent_callers_never_share_a_name) {
    constexpr int threads = 8;
    constexpr int per_thread = 2000;
    std::vector<std::vector<std::string>> drawn(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&drawn, t] {
            for (int k = 0; k < per_thread; ++k) {
                // Each worker appends only to its own vector, so the vectors need no locking.
                drawn[t].push_back(make_unique_name("UniqueNameConcurrent"));
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    std::set<std::string> all;
    for (const auto& names : drawn) {
        all.insert(names.begin(), names.end());
    }
    // 16000 distinct names from 16000 calls means no two calls shared a name.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(threads * per_thread));
    for (int n = 0; n < threads * per_thread; ++n) {
        // Every number from 0 to 15999 must appear, so the counter skipped none.
        ASSERT_EQ(all.count("UniqueNameConcurrent_" + std::to_string(n)), 1u) << n;
    }
}
