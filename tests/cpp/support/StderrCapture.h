#pragma once

#include <unistd.h>

#include "FdCapture.h"

// What the model writes to standard error, seen exactly as it reaches fd 2.
class StderrCapture : public FdCapture {
public:
    StderrCapture() : FdCapture(STDERR_FILENO) {}
};
