#include "Core/QuantumCircuit/ObjectNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "StderrCapture.h"

using namespace Zelqor3;

TEST(source_file_basename, cases) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"QGate.cpp", "QGate.cpp"},
        {"src/Core/QuantumCircuit/QuantumGate/QGate.cpp", "QGate.cpp"},
        {"/abs/path/QuantumRegister.h", "QuantumRegister.h"},
        {"C:\\work\\src\\QGate.cpp", "QGate.cpp"},
        {"src/Core/", ""},
        {"C:\\work\\", ""},
        {"", ""},
        // The '/' test comes first, so a '\' after the last '/' stays in the result.
        {"a/b\\c.cpp", "b\\c.cpp"},
        {"a\\b/c.cpp", "c.cpp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(source_file_basename(c.path), c.expected);
    }
}

TEST(make_unique_name, each_prefix_counts_from_zero) {
    EXPECT_EQ(make_unique_name("UniqueNameTestA"), "UniqueNameTestA_0");
    EXPECT_EQ(make_unique_name("UniqueNameTestA"), "UniqueNameTestA_1");
    EXPECT_EQ(make_unique_name("UniqueNameTestB"), "UniqueNameTestB_0");
    EXPECT_EQ(make_unique_name("UniqueNameTestA"), "UniqueNameTestA_2");
}

TEST(make_unique_name, empty_prefix_gives_separator_and_number) {
    const std::string first = make_unique_name("");
    ASSERT_EQ(first.rfind("_", 0), 0u);
    const long n = std::stol(first.substr(1));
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
    ASSERT_EQ(all.size(), static_cast<std::size_t>(threads * per_thread));
    for (int n = 0; n < threads * per_thread; ++n) {
        ASSERT_EQ(all.count("UniqueNameConcurrent_" + std::to_string(n)), 1u) << n;
    }
}

TEST(error_line, written_on_stderr_descriptor) {
    StderrCapture capture;
    write_error_line("src/Core/QuantumCircuit/QuantumGate/QGate.cpp", 44, "Zelqor3::QGate::QGate",
                     "Oracle gate arg error.");
    EXPECT_EQ(capture.text(), "QGate.cpp 44 Zelqor3::QGate::QGate Oracle gate arg error.\n");
}

TEST(error_line, throw_writes_the_line_then_throws_the_message_alone) {
    StderrCapture capture;
    try {
        throw_with_error_line("GateUnitaryMatrixUtils.cpp", 71,
                              "Zelqor3::GateUnitaryMatrixUtils::get_multi_controlled_unitary", "matrix U not square");
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "matrix U not square");
    }
    EXPECT_EQ(capture.text(),
              "GateUnitaryMatrixUtils.cpp 71 "
              "Zelqor3::GateUnitaryMatrixUtils::get_multi_controlled_unitary matrix U not square\n");
}
