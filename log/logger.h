#pragma once
// The log: one daily file "YYYY-MM-DD.txt" in the log folder
// named by "Kestrune.ini" beside the executable, one CR LF line per event.

#include <cstdint>
#include <string>

#include "platform/clock.h"

enum LogLevel : int32_t {
    LOG_FATAL = 10,
    LOG_ERROR = 20,
    LOG_WARN = 30,
    LOG_INFO = 40,
    LOG_DEBUG = 50,
    LOG_TRACE = 60,
};

// Where the logger reads the time. The date of the file name and the
// timestamp of the line are read separately, as two calls.
class LogClock {
public:
    virtual ~LogClock() = default;
    virtual platform::LocalDateTime LocalNow() = 0;  // local date and time
    virtual int64_t Now() = 0;                       // calendar seconds
};

LogClock& SystemLogClock();

// Folder of the running executable, without a trailing separator.
std::string GetProgramFolder();

// Where a line of the log goes. The logger is made once at start-up and
// handed to those who write; a worker's lines travel to the window's thread
// through one of these.
class ILog {
public:
    virtual ~ILog() = default;
    // One line: the caller's qualified function name and source line, the
    // level, and the message, which is data (a "%" in it stays a "%").
    virtual void write(const char* function, int line, int level, const char* message) = 0;
};

class Logger : public ILog {
public:
    // Reads the settings beside the running executable.
    Logger();
    // Reads the settings beside programFolder; for tests.
    Logger(const std::string& programFolder, LogClock& clock);

    // Appends one CR LF line to the day's file (echoed to standard output when
    // level <= consoleLevel), then removes old daily files when keepDays > 0.
    void write(const char* function, int line, int level, const char* message) override;
    std::string timestamp();  // local "YYYY-MM-DD HH:MM:SS"
    // Deletes the daily files whose last-write day began before now - keepDays days.
    void removeOldFiles();

    int32_t consoleLevel = LOG_FATAL;
    std::string logFolder;
    int32_t keepDays = 0;
    char logFolderName[1024] = {};

private:
    void init(const std::string& programFolder);
    LogClock* clock_;
};

// The folder part of a path, separator kept: a\b\*.* -> a\b\, a\b\ -> a\b\,
// name -> "". "/" counts as a separator too.
std::string FolderOfPath(const std::string& path);
