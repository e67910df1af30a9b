/*
 * Writes each report as one line to a daily text file in the log folder. The constructors call
 * init, which reads the settings and settles the folder before the first write. Each write works
 * out the file name from the clock, so a new day starts a new file, and opens it for that one
 * line. Time comes through LogClock, so a caller can supply another clock than the system's.
 */
#include "log/logger.h"

#include <cstdio>
#include <cstring>

#include "platform/file_system.h"
#include "platform/profile.h"

namespace {

class SystemClock : public LogClock {
public:
    platform::LocalDateTime LocalNow() override {
        platform::LocalDateTime local;
        platform::ToLocalDateTime(platform::CurrentTime(), local);
        return local;
    }
    int64_t Now() override { return platform::CurrentTime(); }
};

// Every tag is seven characters wide, so the timestamps line up.
const char* LevelTag(int level) {
    switch (level) {
        case LOG_FATAL: return "[FATAL]";
        case LOG_ERROR: return "[ERROR]";
        case LOG_WARN: return "[WARN] ";
        case LOG_INFO: return "[INFO] ";
        case LOG_DEBUG: return "[DEBUG]";
        case LOG_TRACE: return "[TRACE]";
        // Keeps the width for a number outside the known levels.
        default: return "[?????]";
    }
}

// Zero-padded, so names sort by date: month 3, day 5 ends in -03-05.txt.
std::string DailyFileName(const platform::LocalDateTime& day) {
    char name[48];
    snprintf(name, sizeof name, "%04d-%02d-%02d.txt", day.year, day.month, day.day);
    return name;
}

}  // namespace

// Built on first use and kept until the process exits, so the pointers that loggers hold to it
// stay valid.
LogClock& SystemLogClock() {
    static SystemClock clock;
    return clock;
}

// Cuts before the last separator: C:\App\a.exe gives C:\App. A path without one gives an empty
// string.
std::string GetProgramFolder() {
    const std::string path = platform::ExecutablePath();
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

Logger::Logger() : clock_(&SystemLogClock()) { init(GetProgramFolder()); }

Logger::Logger(const std::string& programFolder, LogClock& clock) : clock_(&clock) {
    init(programFolder);
}

void Logger::init(const std::string& programFolder) {
    logFolder.clear();
    memset(logFolderName, 0, sizeof logFolderName);
    const std::string settings = programFolder + "\\Kestrune.ini";
    // With the default of 0, write never calls removeOldFiles.
    keepDays = platform::GetPrivateProfileInt("LOG", "LOG_KEEP_DAYS", 0, settings);
    memset(logFolderName, 0, sizeof logFolderName);
    platform::GetPrivateProfileString("LOG", "LOG_FOLDER", "", logFolderName, sizeof logFolderName,
                                      settings);
    consoleLevel = LOG_FATAL;
    // Taken as written: empty names the program folder itself ("dir\\\\").
    logFolder = programFolder + "\\" + logFolderName + "\\";
    if (!platform::PathExists(logFolder)) platform::CreateFolder(logFolder);  // one level only
}

void Logger::write(const char* function, int line, int level, const char* message) {
    const std::string path = logFolder + DailyFileName(clock_->LocalNow());
    {
        platform::AppendingFile file;
        if (!file.Open(path)) {
            fputs("fail to open file pointer\n", stdout);
            return;
        }
        // Appended, never formatted: a "%" in the message is data.
        const std::string text = std::string(LevelTag(level)) + " " + timestamp() + " [" +
                                 (function ? function : "") + ":" + std::to_string(line) +
                                 "] : " + (message ? message : "") + "\r\n";
        // The line's bytes, CR LF included, in one write; on a full disk the
        // line is lost whole, so the next one never joins a torn one.
        file.AppendWhole(text);
        // Echoed only when the level's number is at most consoleLevel.
        if (consoleLevel >= level) fwrite(text.data(), 1, text.size(), stdout);
    }
    // Comes after the block, when the file object is already gone.
    if (keepDays != 0) removeOldFiles();
}

std::string Logger::timestamp() {
    const platform::LocalDateTime now = clock_->LocalNow();
    char text[80];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
             now.hour, now.minute, now.second);
    return text;
}

