#pragma once
// Reads what the process-wide logger wrote during a test: the day's file
// beside the test executable (no settings file there).

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log/logger.h"
#include "platform/clock.h"
#include "platform/file_system.h"

class LogTail {
public:
    LogTail() : start_(Read().size()) {}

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
    static std::string Path() {
        platform::LocalDateTime now = SystemLogClock().LocalNow();
        char name[32];
        snprintf(name, sizeof name, "%04d-%02d-%02d.txt", now.year, now.month, now.day);
        return TheLogger().logFolder + name;
    }
    static std::string Read() {
        std::ifstream in(platform::ToSystemPath(Path()), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    size_t start_;
};
