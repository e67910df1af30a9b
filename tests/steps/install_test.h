#pragma once
// The install step's tests: a program folder with its work folder inside,
// and a host that records what the step shows.

#include <gtest/gtest.h>

#include "support/recording_host.h"
#include "support/temp_folder.h"

struct Install : testing::Test {
    TempFolder app;
    RecordingHost host;
    void SetUp() override {
        host.job.appFolder = app.path();
        host.job.workFolder = app.path() + "\\PatchTemp";
    }
};
