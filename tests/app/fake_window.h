#pragma once
// A window that records what the logic asks of it; ticks are fired by hand.

#include <string>
#include <vector>

#include "platform/update_window.h"

struct FakeWindow : platform::IUpdateWindow {
    std::string status;
    std::vector<std::string> statusHistory;
    std::vector<int> positions;
    int rangeLow = -1, rangeHigh = -1;
    bool timerArmed = false;
    unsigned timerId = 0, timerDelay = 0;
    int closeRequests = 0;
    int aboutBoxes = 0;

    void SetStatusText(const std::string& text) override {
        status = text;
        statusHistory.push_back(text);
    }
    int GetStatusTextLength() override { return static_cast<int>(status.size()); }
    void SetProgressRange(int low, int high) override {
        rangeLow = low;
        rangeHigh = high;
    }
    void SetProgressPos(int position) override { positions.push_back(position); }
    void SetTimer(unsigned id, unsigned milliseconds) override {
        timerArmed = true;
        timerId = id;
        timerDelay = milliseconds;
    }
    void KillTimer(unsigned id) override {
        if (id == timerId) timerArmed = false;
    }
    void PostClose() override { ++closeRequests; }
    void RunAboutBox() override { ++aboutBoxes; }
};
