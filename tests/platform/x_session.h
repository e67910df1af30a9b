#pragma once
// A display and a session bus of the test's own: Xvfb and dbus-daemon are
// started when DISPLAY or DBUS_SESSION_BUS_ADDRESS is not set, and stopped
// again at the end. The session bus carries the accessibility bridge. Then
// the window system is opened, under the C locale as on a fresh system.

#include <sys/types.h>

#include <string>

#include <gtest/gtest.h>

class XSession : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    pid_t xvfb_ = -1;
    pid_t bus_ = -1;
    std::string runtimeFolder_;
};
