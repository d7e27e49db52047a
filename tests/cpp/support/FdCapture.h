#pragma once
// Collects what the process writes to one of its descriptors (standard output or error) while
// the object lives, at the descriptor level, so that C stdio, iostreams and the log alike are
// caught.

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

class FdCapture {
public:
    explicit FdCapture(int fd) : m_fd(fd), m_file(std::tmpfile()) {
        if (m_file == nullptr) throw std::runtime_error("tmpfile failed");
        flush();
        m_saved = dup(m_fd);
        dup2(fileno(m_file), m_fd);
    }
    ~FdCapture() {
        restore();
        std::fclose(m_file);
    }
    FdCapture(const FdCapture&) = delete;
    FdCapture& operator=(const FdCapture&) = delete;

    // Stops capturing and returns what was written.
    std::string text() {
        restore();
        std::string out;
        std::rewind(m_file);
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, m_file)) > 0;) out.append(buf, n);
        return out;
    }

private:
    static void flush() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }
    void restore() {
        if (m_saved < 0) return;
        flush();
        dup2(m_saved, m_fd);
        close(m_saved);
        m_saved = -1;
    }
    int m_fd;
    std::FILE* m_file;
    int m_saved = -1;
};
