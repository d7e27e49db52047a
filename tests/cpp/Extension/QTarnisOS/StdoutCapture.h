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
#include <vector>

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

// Captured service log lines without their time stamp and line number: "ERROR ResultParsers.cpp:
// text". A line that is not in the log format ("YYYY-MM-DD hh:mm:ss,mmm LEVEL [default] file
// line: text") is kept whole, so a comparison shows it.
inline std::string log_lines(const std::string& captured) {
    const auto shaped = [](const std::string& word, const char* pattern) {
        if (word.size() != std::char_traits<char>::length(pattern)) {
            return false;
        }
        for (std::size_t i = 0; i < word.size(); ++i) {
            const bool digit = word[i] >= '0' && word[i] <= '9';
            if (pattern[i] == 'd' ? !digit : word[i] != pattern[i]) {
                return false;
            }
        }
        return true;
    };
    std::string result;
    std::istringstream in(captured);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string date, time, level, logger, file, number;
        words >> date >> time >> level >> logger >> file >> number;
        const bool is_log = shaped(date, "dddd-dd-dd") && shaped(time, "dd:dd:dd,ddd") &&
                            (level == "INFO" || level == "WARNING" || level == "ERROR") &&
                            logger == "[default]" && number.size() > 1 && number.back() == ':' &&
                            number.find_first_not_of("0123456789") == number.size() - 1;
        if (is_log) {
            const std::size_t text_start = static_cast<std::size_t>(words.tellg()) + 1;
            result += level + " " + file + ": " + (text_start <= line.size() ? line.substr(text_start) : "");
        } else {
            result += line;
        }
        result += "\n";
    }
    return result;
}
