// Captures what the process writes to its standard-error descriptor (fd 2) while in scope.
#ifndef TESTS_STDERR_CAPTURE_H
#define TESTS_STDERR_CAPTURE_H

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

class StderrCapture
{
public:
    StderrCapture()
    {
        // Both the C++ and the C stream are flushed first, so text buffered before capture still
        // reaches the real stderr.
        std::cerr.flush();
        std::fflush(stderr);
        m_file = std::tmpfile();
        if (!m_file)
            throw std::runtime_error("tmpfile failed");
        // The original descriptor 2 is kept so restore can put it back. Descriptor 2 is then
        // pointed at the temporary file.
        m_saved = ::dup(2);
        ::dup2(::fileno(m_file), 2);
    }

    // Restoring before closing ensures descriptor 2 never refers to a closed file.
    ~StderrCapture() { restore(); if (m_file) std::fclose(m_file); }

    // A copy would restore and close the same descriptor and file twice.
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Stops capturing and returns everything written so far.
    std::string text()
    {
        // Restoring first flushes pending output into the file and stops further capture before
        // reading.
        restore();
        std::string out;
        std::rewind(m_file);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, m_file)) > 0)
            out.append(buf, n);
        return out;
    }

private:
    // Flushing before the dup2 sends buffered text to the file rather than to the real stderr.
    // Setting m_saved to -1 makes later calls do nothing.
    void restore()
    {
        if (m_saved < 0)
            return;
        std::cerr.flush();
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }

    std::FILE* m_file = nullptr;
    // Negative means not currently capturing.
    int m_saved = -1;
};

#endif
