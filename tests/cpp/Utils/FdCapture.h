/*
 * Sends the descriptor into a temporary file when the object is built, and sends it back on text()
 * or in the destructor. The C and C++ streams are flushed at each switch, so buffered output lands
 * on the correct side.
 */
#pragma once

// Redirects a file descriptor (1 or 2) into a temporary file while the object lives, so the test
// sees exactly what reached the process's descriptor.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

class FdCapture {
public:
    explicit FdCapture(int fd) : m_fd(fd) {
        char path[] = "/tmp/decomposition_capture_XXXXXX";
        const int tmp = mkstemp(path);
        if (tmp < 0) {
            throw std::runtime_error("mkstemp failed");
        }
        m_path = path;
        flush();
        m_saved = dup(m_fd);
        dup2(tmp, m_fd);
        close(tmp);
    }
    FdCapture(const FdCapture &) = delete;
    FdCapture &operator=(const FdCapture &) = delete;
    ~FdCapture() {
        restore();
        std::remove(m_path.c_str());
    }

    std::string text() {
        restore();
        std::ifstream in(m_path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

private:
    void flush() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }
    // An m_saved of -1 means the descriptor is already restored, so calling text() and then the
    // destructor restores only once. Output written after text() is no longer captured.
    void restore() {
        if (m_saved >= 0) {
            flush();
            dup2(m_saved, m_fd);
            close(m_saved);
            m_saved = -1;
        }
    }

    int m_fd;
    std::string m_path;
    int m_saved = -1;
};
