/*
 * Counts each piece once the next sink has taken it, and shows count and rate on the progress bar.
 * The samples serve twice: the newest paces the refresh, the oldest is where the rate starts.
 */
#include "steps/download_progress.h"

#include <cstdio>
#include <utility>

namespace {

std::string Megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

}  // namespace

std::string DownloadProgressText(uint64_t received, uint64_t length, double bytesPerSecond) {
    std::string text = Megabytes(received);
    if (length != kUnknownLength) text += " / " + Megabytes(length);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f MB/s", bytesPerSecond / 1e6);
    return text + " · " + rate;
}

ProgressSink::ProgressSink(IDownloadSink& next, IStepHost& host, Clock clock)
    : next_(next), host_(host), clock_(std::move(clock)) {}

bool ProgressSink::SetLength(uint64_t length) {
    length_ = length;
    if (!next_.SetLength(length)) return false;
    Show(clock_());
    return true;
}

bool ProgressSink::Add(const char* data, size_t size) {
    if (!next_.Add(data, size)) return false;
    received_ += size;
    const auto now = clock_();
    if (samples_.empty() || now - samples_.back().when >= kRefresh) Show(now);
    return true;
}

void ProgressSink::Restart() {
    // Both go together: an older sample above the new count would make the unsigned subtraction in
    // Show wrap.
    received_ = 0;
    samples_.clear();
}

void ProgressSink::Show(std::chrono::steady_clock::time_point now) {
    while (!samples_.empty() && now - samples_.front().when > kRateSpan) samples_.pop_front();
    double rate = 0;
    // Without a sample, or with no time passed, the rate stays 0 instead of dividing by zero. A
    // sample of 2000000 bytes taken 0.5 s ago and 4500000 now give 5.0 MB/s.
    if (!samples_.empty() && now > samples_.front().when) {
        const std::chrono::duration<double> span = now - samples_.front().when;
        rate = static_cast<double>(received_ - samples_.front().received) / span.count();
    }
    samples_.push_back({now, received_});
    host_.ShowProgressText(DownloadProgressText(received_, length_, rate));
}
