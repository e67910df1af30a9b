// The logger's lines, byte for byte, and where they land.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "log/logger.h"
#include "log_test_day.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "scripted_clock.h"
#include "support/temp_folder.h"
#include "support/this_process.h"

namespace {

// One call of write and what it must leave behind. The level is a plain int, so a row can pass a
// number that is none of the named levels.
struct LineCase {
    const char* what;
    int level;
    const char* message;
    const char* line;  // the file's whole content afterwards
    bool echoed;       // the same bytes on standard output
};

// googletest prints a failing row through this operator; without it the report would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.what; }

// Tag and padding together take eight characters, so the timestamp starts in the same column on
// each line: "[FATAL]" is followed by one space, "[INFO]" by two. Of these levels only LOG_FATAL
// is expected on standard output as well.
constexpr LineCase kLines[] = {
    {"fatal, also echoed", LOG_FATAL, "stop",
     "[FATAL] 2024-03-09 08:05:07 [CVelmoraUpdaterDlg::showError:7] : stop\r\n", true},
    {"error", LOG_ERROR, "failed",
     "[ERROR] 2024-03-09 08:05:07 [CVelmoraUpdaterDlg::showError:7] : failed\r\n", false},
    {"warn tag ends in a space", LOG_WARN, "w",
     "[WARN]  2024-03-09 08:05:07 [CVelmoraUpdaterDlg::showError:7] : w\r\n", false},
    {"info tag ends in a space", LOG_INFO, "i",
     "[INFO]  2024-03-09 08:05:07 [CVelmoraUpdaterDlg::showError:7] : i\r\n", false},
    {"debug", LOG_DEBUG, "d",
     "[DEBUG] 2024-03-09 08:05:07 [CVelmoraUpdaterDlg::showError:7] : d\r\n", false},
    {"trace", LOG_TRACE, "t",
     "[TRACE] 2024-03-09 08:05:07 [CVelmoraUpdaterDlg::showError:7] : t\r\n", false},
    {"unknown level keeps the width", 45, "u",
     "[?????] 2024-03-09 08:05:07 [CVelmoraUpdaterDlg::showError:7] : u\r\n", false},
    {"empty message", LOG_INFO, "",
     "[INFO]  2024-03-09 08:05:07 [CVelmoraUpdaterDlg::showError:7] : \r\n", false},
    {"percent signs are data", LOG_INFO, "GET /a%20b?x=%s%d%n",
     "[INFO]  2024-03-09 08:05:07 [CVelmoraUpdaterDlg::showError:7] : GET /a%20b?x=%s%d%n\r\n",
     false},
};

class LineFormat : public testing::TestWithParam<LineCase> {};

TEST_P(LineFormat, FileGetsTheExactBytes) {
    const LineCase& c = GetParam();
    TempFolder program;
    // A single scripted time repeats, so the file's date and the line's timestamp both come from
    // it.
    ScriptedClock clock({kMorningOfThe9th});
    Logger logger(program.path(), clock);
    // Starts after the logger is built, so only what write prints is compared. Each capture must
    // be ended by GetCapturedStdout before another one starts.
    testing::internal::CaptureStdout();
    logger.write("CVelmoraUpdaterDlg::showError", 7, c.level, c.message);
    const std::string echoed = testing::internal::GetCapturedStdout();
    // Compares the whole file, so a second line, a lone LF or a missing line end fails too.
    EXPECT_EQ(program.Read(kDayFile), c.line);
    EXPECT_EQ(echoed, c.echoed ? c.line : "");
}

// Rows become tests numbered by position, /0 for the fatal one to /8 for the percent signs;
// inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Levels, LineFormat, testing::ValuesIn(kLines));

// One settings file and its effects at two moments: what the constructor sets up, and where the
// first line then goes.
struct FolderCase {
    const char* what;
    const char* settings;   // Kestrune.ini; nullptr: none
    // A backslash, the LOG_FOLDER value and another backslash: "Logs" gives \Logs\, and an empty
    // or missing value leaves the two backslashes side by side.
    const char* tail;       // logFolder after the program folder
    const char* createdAt;  // folder made by the constructor; nullptr: none
    const char* written;    // the day's file; nullptr: nothing written
};

std::ostream& operator<<(std::ostream& out, const FolderCase& c) { return out << c.what; }

constexpr FolderCase kFolders[] = {
    {"no settings file: beside the program", nullptr, "\\\\", nullptr, "2024-03-09.txt"},
    {"empty LOG_FOLDER: beside the program", "[LOG]\r\nLOG_FOLDER=\r\n", "\\\\", nullptr,
     "2024-03-09.txt"},
    {"Logs is made at start", "[LOG]\r\nLOG_FOLDER=Logs\r\n", "\\Logs\\", "Logs",
     "Logs/2024-03-09.txt"},
    {"nested with no parent: nothing written", "[LOG]\r\nLOG_FOLDER=a\\b\r\n", "\\a\\b\\", nullptr,
     nullptr},
};

class LogFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(LogFolder, ComesFromTheSettingsBesideTheProgram) {
    const FolderCase& c = GetParam();
    TempFolder program;
    // Must come before the logger is built, as logFolder is checked right after construction.
    if (c.settings) program.Write("Kestrune.ini", c.settings);
    ScriptedClock clock({kMorningOfThe9th});
    Logger logger(program.path(), clock);
    EXPECT_EQ(logger.logFolder, program.path() + c.tail);
    // No row sets LOG_KEEP_DAYS, so this pins the default, which is retention switched off.
    EXPECT_EQ(logger.keepDays, 0);
    // Checked before the first write, so the folder can only be the constructor's work.
    if (c.createdAt) {
        EXPECT_TRUE(std::filesystem::is_directory(program / c.createdAt));
    }

    testing::internal::CaptureStdout();
    logger.write("F", 1, LOG_INFO, "line");
    const std::string echoed = testing::internal::GetCapturedStdout();
    if (c.written) {
        EXPECT_EQ(echoed, "");
        EXPECT_EQ(program.Read(c.written), "[INFO]  2024-03-09 08:05:07 [F:1] : line\r\n");
    } else {
        // A file that cannot be opened costs the line: only this notice appears on standard
        // output. For a\b the missing parent "a" is not created, and the line does not fall back
        // to the program folder either.
        EXPECT_EQ(echoed, "fail to open file pointer\n");
        EXPECT_FALSE(program.Exists("a"));
        EXPECT_FALSE(program.Exists(kDayFile));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, LogFolder, testing::ValuesIn(kFolders));

TEST(LoggerText, KoreanIsWrittenAsCp949Bytes) {
    const char message[] = "설치 준비 중 입니다.";
    // The final comparison uses the same literal on both sides and would pass in any encoding.
    // This check ties it to CP949; in UTF-8 the first two bytes would be EC 84.
    ASSERT_EQ(std::string(message, 2), "\xBC\xB3");  // "설" in CP949, not UTF-8
    TempFolder program;
    ScriptedClock clock({kMorningOfThe9th});
    Logger logger(program.path(), clock);
    logger.write("F", 1, LOG_INFO, message);
    EXPECT_EQ(program.Read(kDayFile),
              std::string("[INFO]  2024-03-09 08:05:07 [F:1] : ") + message + "\r\n");
}

TEST(LoggerClock, FileDateAndTimestampAreReadSeparately) {
    TempFolder program;
    // Per line: the date of the file name, then the timestamp.
    ScriptedClock clock({{2024, 3, 9, 23, 59, 59}, {2024, 3, 10, 0, 0, 0},
                         {2024, 3, 10, 0, 0, 1}, {2024, 3, 10, 0, 0, 1},
                         {2024, 3, 10, 0, 0, 2}, {2024, 3, 10, 0, 0, 2}});
    Logger logger(program.path(), clock);
    logger.write("F", 1, LOG_INFO, "at the turn");
    logger.write("F", 2, LOG_INFO, "after");
    logger.write("F", 3, LOG_INFO, "appended");
    // The first line takes its file name from 23:59:59 on the 9th and its timestamp from midnight
    // on the 10th, so yesterday's file ends with a line dated today. With one shared reading both
    // would say the 9th.
    EXPECT_EQ(program.Read("2024-03-09.txt"), "[INFO]  2024-03-10 00:00:00 [F:1] : at the turn\r\n");
    EXPECT_EQ(program.Read("2024-03-10.txt"),
              "[INFO]  2024-03-10 00:00:01 [F:2] : after\r\n"
              "[INFO]  2024-03-10 00:00:02 [F:3] : appended\r\n");
}

TEST(ProgramFolder, IsTheFolderOfTheTestBinary) {
    const std::string folder = GetProgramFolder();
    const std::string executable = platform::ExecutablePath();
    // Stops the test before the index and the substr below could run past the end of the path.
    ASSERT_GT(executable.size(), folder.size() + 1) << executable;
    // The folder is expected without a trailing separator, since the separator is looked for right
    // behind it.
    EXPECT_EQ(executable.substr(0, folder.size()), folder);
    EXPECT_TRUE(platform::IsSeparator(executable[folder.size()])) << executable;
    // Ties the test to its build target: the binary must be called log_test and lie in a folder
    // named log, so renaming or moving it means changing these two lines.
    EXPECT_EQ(executable.substr(folder.size() + 1), std::string("log_test") + ExecutableSuffix());
    EXPECT_EQ(folder.substr(folder.find_last_of("\\/") + 1), "log");
}

// The logger that start-up makes reads the settings beside the running executable.
TEST(StartupLogger, ReadsTheSettingsBesideTheExecutable) {
    const Logger logger;
    // The same ending as in the row without a settings file, here reached through the default
    // constructor.
    EXPECT_EQ(logger.logFolder, GetProgramFolder() + "\\\\");  // no settings beside the test
    EXPECT_EQ(logger.keepDays, 0);
}

}  // namespace
