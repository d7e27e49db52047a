#pragma once
// Redirects the process's standard-output descriptor into a temporary file while the object
// lives, so tests see exactly what reaches fd 1 (the service log and the printed reports).

#include "QTarnisOS/ServiceLog.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

class StdoutCapture {
public:
    StdoutCapture() {
        char path[] = "/tmp/tarnis_stdout_XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) {
            throw std::runtime_error("mkstemp failed");
        }
        m_path = path;
        flush();
        m_saved = dup(STDOUT_FILENO);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }

    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    ~StdoutCapture() {
        restore();
        std::remove(m_path.c_str());
    }

    // Stops capturing and returns everything written meanwhile.
    std::string text() {
        restore();
        std::ifstream in(m_path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

private:
    static void flush() {
        std::cout.flush();
        std::fflush(stdout);
    }

    void restore() {
        if (m_saved >= 0) {
            flush();
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
            m_saved = -1;
        }
    }

    std::string m_path;
    int m_saved = -1;
};

// Turns the service log on for one scope and restores the previous setting.
class LogSwitchOn {
public:
    LogSwitchOn() : m_previous(QTarnisOS::get_log_switch().exchange(true)) {}
    ~LogSwitchOn() { QTarnisOS::get_log_switch().store(m_previous); }

private:
    bool m_previous;
};
