#pragma once
// What a logger wrote during a test: the lines added to its day's file.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log/logger.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "support/temp_folder.h"

class LogTail {
public:
    explicit LogTail(const Logger& logger) : logger_(logger), start_(Read().size()) {}

    // Lines written since construction, without their CR LF.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream text(Read().substr(start_));
        for (std::string line; std::getline(text, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

private:
    std::string Path() const {
        platform::LocalDateTime now = SystemLogClock().LocalNow();
        char name[32];
        snprintf(name, sizeof name, "%04d-%02d-%02d.txt", now.year, now.month, now.day);
        return logger_.logFolder + name;
    }
    std::string Read() const {
        std::ifstream in(platform::ToSystemPath(Path()), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    const Logger& logger_;
    size_t start_;
};

// The message part of each line: "[INFO]  ... [f:1] : text" -> "text".
inline std::vector<std::string> LogMessages(const LogTail& tail) {
    std::vector<std::string> messages;
    for (const std::string& line : tail.Lines()) messages.push_back(line.substr(line.find("] : ") + 4));
    return messages;
}

// A logger of the test's own, in a fresh folder: no other process writes there.
struct PrivateLog {
    TempFolder folder;
    Logger logger{folder.path(), SystemLogClock()};
    LogTail tail{logger};
};
