#pragma once
// What the download's tests share: a work folder, a recording host, and no
// proxy from the environment.

#include <gtest/gtest.h>

#include "support/loopback_server.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override { ClearProxyEnvironment(); }
    TempFolder work;
    RecordingHost host;
};
