#pragma once
// The expectation for the failures that write the error line "<file> <line> <function> <message>"
// on standard error before they throw.

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "StderrCapture.h"

// Runs `call`, expecting a std::runtime_error carrying `message` and exactly `standard_error` on fd 2
// ("" for a failure that writes no error line).
template <typename Call>
void expect_runtime_error(Call call, const std::string& message, const std::string& standard_error) {
    StderrCapture capture;
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), message);
    }
    EXPECT_EQ(capture.text(), standard_error);
}

// Runs `call`, expecting exactly one error line "<line_head> <message>" on standard error and a
// std::runtime_error carrying the message alone.
template <typename Call>
void expect_error_line(Call call, const std::string& line_head, const std::string& message) {
    expect_runtime_error(call, message, line_head + " " + message + "\n");
}
