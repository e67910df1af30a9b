#pragma once
// How far the download is, on the progress bar's own text: a counter in
// front of the sink that keeps the package.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "steps/download_sink.h"
#include "steps/step_host.h"

// "12.3 MB / 256.0 MB · 5.1 MB/s"; without a length "12.3 MB · 5.1 MB/s".
// A megabyte is 10^6 bytes. CP949, like every text the window is given.
std::string DownloadProgressText(uint64_t received, uint64_t length, double bytesPerSecond);

class ProgressSink : public IDownloadSink {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kRefresh{250};  // a few times a second
    static constexpr std::chrono::milliseconds kRateSpan{1000};  // the rate of about the last second

    // Passes everything on to next and shows the count through host.
    ProgressSink(IDownloadSink& next, IStepHost& host, Clock clock = std::chrono::steady_clock::now);

    // Each try of the download: the length of the whole package; a resumed
    // try goes on from the count so far.
    bool SetLength(uint64_t length) override;
    bool Add(const char* data, size_t size) override;
    // The count back to 0, for a download that starts again from byte 0.
    void Restart();

private:
    struct Sample {
        std::chrono::steady_clock::time_point when;
        uint64_t received;
    };
    void Show(std::chrono::steady_clock::time_point now);

    IDownloadSink& next_;
    IStepHost& host_;
    Clock clock_;
    uint64_t length_ = kUnknownLength;
    uint64_t received_ = 0;
    std::deque<Sample> samples_;  // the shown counts of the rate's span, oldest first
};
