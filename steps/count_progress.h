#pragma once
// "1200 / 5000" on the progress bar's own text, for work counted in items:
// shown only once the work has lasted longer than a moment, so that a
// quick step never flickers, and then refreshed a few times a second.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "steps/step_host.h"

class CountProgress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kMoment{500};
    static constexpr std::chrono::milliseconds kRefresh{250};

    CountProgress(IStepHost& host, uint64_t total, Clock clock = std::chrono::steady_clock::now)
        : host_(host), total_(total), clock_(std::move(clock)), start_(clock_()), shown_(start_) {}

    // done items of the total are through.
    void Done(uint64_t done) {
        const auto now = clock_();
        if (now - start_ < kMoment || (shownAny_ && now - shown_ < kRefresh)) return;
        shown_ = now;
        shownAny_ = true;
        host_.ShowProgressText(std::to_string(done) + " / " + std::to_string(total_));
    }

private:
    IStepHost& host_;
    uint64_t total_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_, shown_;
    bool shownAny_ = false;
};
