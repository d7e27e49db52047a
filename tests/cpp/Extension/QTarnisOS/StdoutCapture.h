#pragma once
// Standard-output capture and log-line helpers for the service tests.

#include "FdCapture.h"
#include "QTarnisOS/ServiceLog.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// What reaches fd 1: the service log and the printed reports.
class StdoutCapture : public FdCapture {
public:
    StdoutCapture() : FdCapture(STDOUT_FILENO) {}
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
                            (level == "INFO" || level == "WARNING" || level == "ERROR") && logger == "[default]" &&
                            number.size() > 1 && number.back() == ':' &&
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

// True when the log holds a line of the given level from `source` whose message (after
// "<source> <line>: ") starts with text.
inline bool has_log_line(const std::string& log, const std::string& level, const std::string& source,
                         const std::string& text) {
    const std::string head = " " + level + " [default] " + source + " ";
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(head);
        if (at == std::string::npos) continue;
        std::size_t pos = at + head.size();
        const std::size_t digits = pos;
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
        if (pos == digits || line.compare(pos, 2, ": ") != 0) continue;
        if (line.compare(pos + 2, text.size(), text) == 0) return true;
    }
    return false;
}
