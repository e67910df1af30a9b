#pragma once
// A clock for the logger that tells the local times it is given, one a call
// (the last one repeats), and a fixed calendar "now".

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "log/logger.h"

class ScriptedClock : public LogClock {
public:
    explicit ScriptedClock(std::vector<platform::LocalDateTime> times, int64_t now = 0)
        : times_(std::move(times)), now_(now) {}

    platform::LocalDateTime LocalNow() override {
        const platform::LocalDateTime time = times_[next_];
        if (next_ + 1 < times_.size()) ++next_;
        return time;
    }
    int64_t Now() override { return now_; }

private:
    std::vector<platform::LocalDateTime> times_;
    size_t next_ = 0;
    int64_t now_;
};
