// The scripts' watchdog ends a stuck run within seconds, whatever loop runs
// over the window: the About box's is closed, and one it cannot end ends
// the process.

#include <gtk/gtk.h>

#include <chrono>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/gtk_update_window.h"
#include "scripted_handler.h"
#include "shown_window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPeriod{1000};

TEST(WindowWatchdog, ClosesTheAboutBoxAndEndsTheRun) {
    platform::GtkUpdateWindow dialog;
    bool aboutOpen = false;
    ScriptedHandler handler(dialog, {
        [&] {
            aboutOpen = true;
            dialog.RunAboutBox();  // nothing here closes it
            aboutOpen = false;
            return true;
        },
        [] { return false; },
    }, kPeriod);

    ::testing::TestPartResultArray failures;
    const Clock::time_point start = Clock::now();
    int result = 0;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        result = dialog.DoModal();
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);

    EXPECT_EQ(result, 2);
    EXPECT_FALSE(aboutOpen);
    EXPECT_LT(took, kPeriod + std::chrono::seconds(3));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
    const std::string message = failures.GetTestPartResult(0).message();
    EXPECT_NE(message.find("stuck at action 1 of 2"), std::string::npos) << message;
    EXPECT_TRUE(InspectUpdateWindow().aboutTitle.empty());
}

// A loop that no window's close ends: the process goes, with the reason.
TEST(WindowWatchdogDeathTest, EndsTheProcessWhenTheRunCannotEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto stuck = [] {
        platform::GtkUpdateWindow dialog;
        ScriptedHandler handler(dialog, {
            [] {
                GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
                g_main_loop_run(loop);
                return true;
            },
        }, kPeriod);
        dialog.DoModal();
    };
    const Clock::time_point start = Clock::now();
    EXPECT_EXIT(stuck(), ::testing::ExitedWithCode(1),
                "stuck at action 1 of 1; the window's run had not ended 5 s later");
    EXPECT_LT(Clock::now() - start, kPeriod + WindowWatchdog::kGrace + std::chrono::seconds(5));
}

}  // namespace
