/*
 * MayRetry decides, then WaitToRetry announces and pauses; callers pass the retries made to the
 * first and that count plus one to the second.
 */
#include "steps/retry_wait.h"

bool WaitToRetry(IStepHost& host, const char* function, int retry, const TryFailure& failure,
                 const std::string& url) {
    const int retries = RetryCount(host.Job().retries);
    const std::chrono::milliseconds wait = RetryWait(retry, RandomSpread(), failure.retryAfter);
    host.Log().write(function, __LINE__, LOG_WARN, RetryLogLine(retry, retries, wait, failure, url).c_str());
    host.ShowProgressText(RetryBarText(retry, retries));
    return host.Http().PauseBeforeRetry(wait, host.StopRequested());
}

bool MayRetry(IStepHost& host, int retriesMade, const TryFailure& failure) {
    // With 3 retries, counts 0 to 2 pass, allowing four tries.
    return retriesMade < RetryCount(host.Job().retries) && CanPass(failure) && !host.StopRequested();
}
