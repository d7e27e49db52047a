#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

// Redirects the process's standard-error descriptor into a temporary file for the lifetime of the
// object, so that what the model writes through std::cerr is seen exactly as it reaches fd 2.
class StderrCapture {
public:
    StderrCapture()
    {
        char path[] = "/tmp/zelqor3_stderr_XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) {
            throw std::runtime_error("mkstemp failed");
        }
        m_path = path;
        std::cerr.flush();
        m_saved = dup(STDERR_FILENO);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }

    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    ~StderrCapture()
    {
        restore();
        std::remove(m_path.c_str());
    }

    // Stops capturing and returns everything written meanwhile.
    std::string text()
    {
        restore();
        std::ifstream in(m_path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

private:
    void restore()
    {
        if (m_saved >= 0) {
            std::cerr.flush();
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
    }

    std::string m_path;
    int m_saved = -1;
};
