#pragma once
// A floor under a transfer's rate: one that brings under 1 KiB/s on average
// over 30 s fails as a stall does, so that a server that drips a reply, yet
// is never silent for long enough to count as stalled, cannot hold the run.
// The reads look at it after each piece; silence is the transport's own stall.

#include <chrono>
#include <cstdint>

class TransferFloor {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr uint64_t kBytesPerWindow = 30 * 1024;
    static constexpr std::chrono::seconds kWindow{30};

    // total: the bytes the transfer holds already (a resumed one's).
    explicit TransferFloor(uint64_t total = 0, Clock::time_point start = Clock::now())
        : windowStart_(start), windowTotal_(total) {}

    // After a read, with every byte of the transfer so far: false once a
    // whole window has passed with fewer than kBytesPerWindow in it.
    bool Holds(uint64_t total, Clock::time_point now = Clock::now()) {
        if (now - windowStart_ < kWindow) return true;
        if (total - windowTotal_ < kBytesPerWindow) return false;
        windowStart_ = now;
        windowTotal_ = total;
        return true;
    }

private:
    Clock::time_point windowStart_;
    uint64_t windowTotal_;
};
