// Starting the updated program: detached, in its own session, with no
// standard stream of ours, in our current folder, never waited for. The
// program is a shell script that reports what POSIX tells of it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "steps/relaunch.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

namespace {

bool WaitFor(const TempFolder& folder, const std::string& relative) {
    for (int i = 0; i < 200 && !folder.Exists(relative); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return folder.Exists(relative);
}

TEST(LaunchTargetAndClose, StartsTheProgramDetachedAndCloses) {
    TempFolder app;
    // The program reports where it runs and what it was given, then outlives us a little.
    app.Write("sub/app.sh",
              "#!/bin/sh\n"
              "{ pwd; ps -o sid= -p $$; readlink /proc/$$/fd/0; readlink /proc/$$/fd/2; "
              "echo \"$#\"; } > \"$(dirname \"$0\")/report.tmp\"\n"
              "mv \"$(dirname \"$0\")/report.tmp\" \"$(dirname \"$0\")/report\"\n"
              "sleep 2\n");
    chmod((app / "sub/app.sh").c_str(), 0755);

    RecordingHost host;
    host.job.appFolder = app.path();
    host.job.targetProgram = "sub\\app.sh";
    const auto start = std::chrono::steady_clock::now();
    const StepOutcome outcome = LaunchTargetAndClose(host);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "never waited for";
    EXPECT_EQ(outcome, StepOutcome::Close);

    ASSERT_TRUE(WaitFor(app, "sub/report"));
    std::istringstream report(app.Read("sub/report"));
    std::string cwd, sid, in, out, argc;
    report >> cwd >> sid >> in >> out >> argc;
    EXPECT_EQ(cwd, std::filesystem::current_path().string());
    EXPECT_NE(std::stoi(sid), getsid(0));
    EXPECT_EQ(in, "/dev/null");
    EXPECT_EQ(out, "/dev/null");
    EXPECT_EQ(argc, "0");
}

}  // namespace
