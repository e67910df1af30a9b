#pragma once
// A window that records what the logic asks of it and the thread each call
// arrives on. The test's thread is the window's thread: ticks are fired by
// hand, and invoked calls run when the test pumps them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/update_window.h"

struct FakeWindow : platform::IUpdateWindow {
    std::string status;
    std::vector<std::string> statusHistory;
    std::vector<int> positions;
    std::vector<std::string> progressTexts;
    int rangeLow = -1, rangeHigh = -1;
    bool timerArmed = false;
    unsigned timerId = 0, timerDelay = 0;
    int closeRequests = 0;
    int aboutBoxes = 0;
    // Calls of the window's operations that came from another thread than its own.
    std::atomic<int> callsOffThread{0};
    const std::thread::id windowThread = std::this_thread::get_id();

    void SetStatusText(const std::string& text) override {
        Arrived();
        status = text;
        statusHistory.push_back(text);
    }
    int GetStatusTextLength() override {
        Arrived();
        return static_cast<int>(status.size());
    }
    void SetProgressRange(int low, int high) override {
        Arrived();
        rangeLow = low;
        rangeHigh = high;
    }
    void SetProgressPos(int position) override {
        Arrived();
        positions.push_back(position);
    }
    void SetProgressText(const std::string& text) override {
        Arrived();
        progressTexts.push_back(text);
    }
    void SetTimer(unsigned id, unsigned milliseconds) override {
        Arrived();
        timerArmed = true;
        timerId = id;
        timerDelay = milliseconds;
    }
    void KillTimer(unsigned id) override {
        Arrived();
        if (id == timerId) timerArmed = false;
    }
    void PostClose() override {
        Arrived();
        ++closeRequests;
    }
    void RunAboutBox() override {
        Arrived();
        ++aboutBoxes;
    }

    void Invoke(std::function<void()> call) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(std::move(call));
        }
        invoked_.notify_one();
    }

    // Runs the calls invoked so far; with wait, first waits (up to 5 s) for one.
    // False when none came.
    bool RunInvoked(bool wait) {
        std::deque<std::function<void()>> calls;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (wait && !invoked_.wait_for(lock, std::chrono::seconds(5), [this] { return !calls_.empty(); })) {
                ADD_FAILURE() << "the worker sent nothing for 5 s";
            }
            calls.swap(calls_);
        }
        for (std::function<void()>& call : calls) call();
        return !calls.empty();
    }

private:
    void Arrived() { callsOffThread += std::this_thread::get_id() != windowThread; }

    std::mutex mutex_;
    std::condition_variable invoked_;
    std::deque<std::function<void()>> calls_;
};
