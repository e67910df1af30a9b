// The logger on a disk that fills up, which only a Linux mount namespace of
// the test's own can give without touching the machine.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "log/logger.h"
#include "log_test_day.h"
#include "net/isolated_child.h"
#include "scripted_clock.h"
#include "support/temp_folder.h"

namespace {

// On a full disk a line is lost whole: the file holds only lines that were
// written in full, each with its CR LF, so no line is ever glued to a torn
// one. A 4 KiB tmpfs in a mount namespace of the test's own fills up after
// some forty lines; lines of changing length then still go in where they fit.
TEST(LoggerFullDisk, LeavesWholeLinesOnly) {
    TempFolder program;
    const std::string folder = program.path();
    std::set<std::string> written;
    for (int i = 1; i <= 120; ++i) {
        written.insert("[INFO]  2024-03-09 08:05:07 [F:" + std::to_string(i) + "] : " +
                       std::string(static_cast<size_t>(i * 37 % 90), 'x'));
    }
    const IsolatedRun run = RunOnSmallDisk(
        folder, "4k",
        [&folder] {
            ScriptedClock clock({kMorningOfThe9th});
            Logger logger(folder, clock);
            for (int i = 1; i <= 120; ++i) {
                logger.write("F", i, LOG_INFO, std::string(static_cast<size_t>(i * 37 % 90), 'x').c_str());
            }
            std::ifstream in(folder + "/" + kDayFile, std::ios::binary);
            std::ostringstream all;
            all << in.rdbuf();
            return all.str();
        });
    if (!run.permitted) GTEST_SKIP() << "mount namespaces are not permitted here (needs CAP_SYS_ADMIN)";
    ASSERT_TRUE(run.finished);
    const std::string& log = run.output;
    ASSERT_GT(log.size(), 3500u) << "the disk must have filled";
    ASSERT_LT(log.size(), 4097u);
    ASSERT_EQ(log.substr(log.size() - 2), "\r\n");
    size_t lines = 0;
    for (size_t start = 0; start < log.size(); ++lines) {
        const size_t end = log.find("\r\n", start);
        const std::string line = log.substr(start, end - start);
        EXPECT_EQ(written.count(line), 1u) << "torn line: " << line;
        start = end + 2;
    }
    EXPECT_LT(lines, 120u);
}

}  // namespace
