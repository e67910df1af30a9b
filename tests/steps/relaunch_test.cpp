// Starting the updated program: a missing one still closes the window.

#include <gtest/gtest.h>

#include <string>

#include "steps/relaunch.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

namespace {

TEST(LaunchTargetAndClose, MissingProgramStillCloses) {
    TempFolder app;
    for (const char* target : {"missing.bin", "sub\\missing.bin"}) {
        RecordingHost host;
        host.job.appFolder = app.path();
        host.job.targetProgram = target;
        EXPECT_EQ(LaunchTargetAndClose(host), StepOutcome::Close) << target;
    }
}

}  // namespace
