#pragma once
// A step's side of a retry: the log line, the bar's text and the pause.

#include <string>

#include "steps/retry_policy.h"
#include "steps/step_host.h"

// Logs the retry at LOG_WARN under function, shows RetryBarText and waits
// RetryWait; false, at once, when the user asks to stop meanwhile.
bool WaitToRetry(IStepHost& host, const char* function, int retry, const TryFailure& failure,
                 const std::string& url);

// Whether the try that ended so may be followed by another: it can pass and
// fewer than the job's retries have been made.
bool MayRetry(IStepHost& host, int retriesMade, const TryFailure& failure);
