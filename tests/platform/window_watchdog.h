#pragma once
// Ends a window run that is stuck, whatever is open over the window. When its
// timer fires it fails the test, closes every modal window (each runs a loop
// of its own, nested in the window's, that a close request to the window
// cannot end) and asks the window to close. A thread of its own bounds the
// rest: if the run has still not ended a few seconds later, or the window's
// thread is so stuck that the timer never fires, it says so and ends the
// process, so that a stuck test never waits for CTest's time-out.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/update_window.h"
#include "window_driver.h"

class WindowWatchdog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kGrace{5};

    WindowWatchdog(platform::IUpdateWindow& dialog, unsigned timerId, std::chrono::milliseconds period)
        : dialog_(dialog), timerId_(timerId), period_(period) {}

    ~WindowWatchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            over_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    WindowWatchdog(const WindowWatchdog&) = delete;
    WindowWatchdog& operator=(const WindowWatchdog&) = delete;

    // From the handler's OnInitDialog: arms the window's timer, and the
    // process's end a grace after it.
    void Arm() {
        dialog_.SetTimer(timerId_, static_cast<unsigned>(period_.count()));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            deadline_ = Clock::now() + period_ + kGrace;
            why_ = "the window's watchdog never fired";
        }
        changed_.notify_all();
        if (!thread_.joinable()) thread_ = std::thread([this] { Watch(); });
    }

    // True (and the run ended) if id is the watchdog's timer.
    bool OnTimer(unsigned id, const std::string& why) {
        if (id != timerId_) return false;
        ADD_FAILURE() << why;
        dialog_.KillTimer(timerId_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            deadline_ = Clock::now() + kGrace;
            why_ = why;
        }
        changed_.notify_all();
        CloseModalWindows();
        dialog_.PostClose();
        return true;
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!over_ && Clock::now() < deadline_) changed_.wait_until(lock, deadline_);
        if (over_) return;
        std::fprintf(stderr, "%s; the window's run had not ended %lld s later, so the test process ends here\n",
                     why_.c_str(), static_cast<long long>(kGrace.count()));
        std::fflush(stdout);  // the test's failure first
        std::fflush(stderr);
        std::_Exit(1);
    }

    platform::IUpdateWindow& dialog_;
    const unsigned timerId_;
    const std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point deadline_;
    std::string why_;
    bool over_ = false;
    std::thread thread_;
};
