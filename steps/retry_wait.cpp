/*
 * Carries out a retry for a step. Callers ask MayRetry first, then call WaitToRetry with a number
 * one above the retries already made.
 */
#include "steps/retry_wait.h"

#include <algorithm>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kPauseSlice{20};  // how soon a stop ends the pause

}  // namespace

bool IStepHost::PauseBeforeRetry(std::chrono::milliseconds wait) {
    // The end is fixed once on the steady clock, so neither late wake-ups nor a change of the
    // system time add up over the slices.
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!StopRequested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kPauseSlice));
    }
    return false;
}

bool WaitToRetry(IStepHost& host, const char* function, int retry, const TryFailure& failure,
                 const std::string& url) {
    const int retries = RetryCount(host.Job().retries);
    // The wait is random, so it is drawn once and used for both the log line and the pause.
    const std::chrono::milliseconds wait = RetryWait(retry, RandomSpread(), failure.retryAfter);
    host.Log().write(function, __LINE__, LOG_WARN, RetryLogLine(retry, retries, wait, failure, url).c_str());
    host.ShowProgressText(RetryBarText(retry, retries));
    return host.PauseBeforeRetry(wait);
}

bool MayRetry(IStepHost& host, int retriesMade, const TryFailure& failure) {
    // With a count of 3, retriesMade of 0, 1 and 2 may go on and 3 may not, which makes four tries
    // in all.
    return retriesMade < RetryCount(host.Job().retries) && CanPass(failure) && !host.StopRequested();
}
