// Which daily files a written line leaves behind, by their last-write day.

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "log/logger.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "scripted_clock.h"
#include "support/environment.h"
#include "support/file_facts.h"
#include "support/temp_folder.h"

namespace {

// 15:00 on 10 March 2024, standard time in the zone the tests fix.
constexpr platform::LocalDateTime kNow = {2024, 3, 10, 15, 0, 0};

// EXPECT and not ASSERT, because ASSERT macros need a function that returns void. The result
// depends on the process's time zone, so call it only after the suite has set one.
int64_t Seconds(platform::LocalDateTime local) {
    int64_t time = 0;
    EXPECT_TRUE(platform::FromLocalStandardTime(local, time));
    return time;
}

// One entry placed in the log folder, its age, and whether it outlives a single written line.
struct RetentionCase {
    const char* what;
    int keepDays;
    const char* logFolder;  // LOG_FOLDER; empty: the program folder
    const char* entry;      // made in the log folder
    bool isFolder;
    // Negative values lie in the future: -2 gives 12 March.
    int daysBack;  // of the entry's last write, before kNow's day
    int hour;
    int minute;
    bool survives;
};

std::ostream& operator<<(std::ostream& out, const RetentionCase& c) { return out << c.what; }

// Keeping N days means today and the N - 1 days before it, cut at local midnight. With 7 on 10
// March the first kept day is the 4th: 00:01 that day stays, 23:59 on the 3rd goes. The last-write
// time decides the age, but only a regular file named like a day is ever removed.
constexpr RetentionCase kCases[] = {
    {"keep 0 switches retention off", 0, "Logs", "2024-01-10.txt", false, 60, 12, 0, true},
    {"keep 1: yesterday's goes", 1, "Logs", "2024-03-09.txt", false, 1, 23, 59, false},
    {"keep 1: today's stays, whatever its name", 1, "Logs", "2023-01-01.txt", false, 0, 0, 1, true},
    {"keep 7: 23:59 seven days back goes", 7, "Logs", "2024-03-03.txt", false, 7, 23, 59, false},
    {"keep 7: 00:01 six days back stays", 7, "Logs", "2024-03-04.txt", false, 6, 0, 1, true},
    {"keep 7: a future time stays", 7, "Logs", "2024-03-12.txt", false, -2, 12, 0, true},
    {"notes.txt is no daily file", 1, "Logs", "notes.txt", false, 60, 12, 0, true},
    {"a .log named like a day", 1, "Logs", "2024-03-05.log", false, 60, 12, 0, true},
    {"a letter where a digit goes", 1, "Logs", "2024-03-0x.txt", false, 60, 12, 0, true},
    {"a folder with a daily name", 1, "Logs", "2024-01-05.txt", true, 60, 12, 0, true},
    {"negative keep is off", -1, "Logs", "2024-03-09.txt", false, 1, 12, 0, true},
    {"program folder: an old daily file goes", 1, "", "2024-01-10.txt", false, 60, 12, 0, false},
    {"program folder: the executable stays", 1, "", "VelmoraUpdater", false, 60, 12, 0, true},
};

class Retention : public testing::TestWithParam<RetentionCase> {
protected:
    // Central European rules: March 10 is standard time, the days are plain.
    static void SetUpTestSuite() { UseTimeZone("CET-1CEST,M3.5.0,M10.5.0/3"); }
};

TEST_P(Retention, AWrittenLineRemovesOnlyOldDailyFiles) {
    const RetentionCase& c = GetParam();
    TempFolder program;
    program.Write("Kestrune.ini", "[LOG]\r\nLOG_KEEP_DAYS=" + std::to_string(c.keepDays) +
                                      "\r\nLOG_FOLDER=" + c.logFolder + "\r\n");
    // The local time and the calendar seconds must describe the same moment: one names the new
    // file, the other is there for judging ages.
    ScriptedClock clock({kNow}, Seconds(kNow));
    Logger logger(program.path(), clock);
    // A settings file that was misread would make the rows below pass or fail for the wrong
    // reason; -1 must arrive unchanged as well.
    ASSERT_EQ(logger.keepDays, c.keepDays);

    // An empty LOG_FOLDER puts the entry beside the program. Otherwise the folder already exists,
    // made when the logger was built.
    const std::string folder = *c.logFolder ? program / c.logFolder : program.path();
    const std::string entry = folder + "/" + c.entry;
    if (c.isFolder) {
        ASSERT_TRUE(platform::CreateFolder(entry));
    } else {
        // The temporary stream closes at the end of this statement, so the content is on file
        // before the times are set; a later write would renew them.
        std::ofstream(entry) << "old";
    }
    // The day may drop below 1 and relies on the conversion to carry it over: 10 - 60 = -50,
    // counted back from 29 February as day 0, is 10 January.
    const int64_t written = Seconds({kNow.year, kNow.month, kNow.day - c.daysBack, c.hour, c.minute, 0});
    ASSERT_TRUE(SetTimesOf(entry, written, written));

    // The write itself sets off the clean-up; the entry is still there until this call.
    logger.write("F", 1, LOG_INFO, "line");
    EXPECT_EQ(platform::PathExists(entry), c.survives);
    EXPECT_TRUE(platform::PathExists(folder + "/2024-03-10.txt"));  // the line just written
    // With an empty LOG_FOLDER the settings file lies in the very folder being cleared, and must
    // stay.
    EXPECT_TRUE(program.Exists("Kestrune.ini"));
}

INSTANTIATE_TEST_SUITE_P(Days, Retention, testing::ValuesIn(kCases));

}  // namespace
