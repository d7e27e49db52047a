#pragma once

#include <unistd.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "FdCapture.h"

// What the model writes to standard error, seen exactly as it reaches fd 2.
class StderrCapture : public FdCapture {
public:
    StderrCapture() : FdCapture(STDERR_FILENO) {}
};

// Runs `call`, expecting exactly one error line "<line_head> <message>" on standard error and a
// std::runtime_error carrying the message alone.
template <typename Call>
void expect_error_line(Call call, const std::string& line_head, const std::string& message) {
    StderrCapture capture;
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), message);
    }
    EXPECT_EQ(capture.text(), line_head + " " + message + "\n");
}
