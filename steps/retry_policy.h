#pragma once
// When a failed request of the update is tried again, and after how long: a
// failure that can pass (no connection, a reset, aborted or cut connection,
// a time-out or stall, a 408, 429 or 5xx) is tried again up to the job's
// count, after about 1, 2 and 4 s; anything else is final at once. Plain
// rules: the waiting itself is the step's (retry_wait.h).

#include <chrono>
#include <cstdint>
#include <string>

constexpr int kDefaultRetries = 3;
constexpr int kMostRetries = 3;
constexpr int kLongestRetryAfterSeconds = 30;

// How one try ended, as far as trying again goes.
struct TryFailure {
    uint32_t code = 0;        // the network code; 0 when a reply came
    uint32_t status = 0;      // that reply's status
    std::string retryAfter;   // its Retry-After header, as sent
    bool final = false;       // known not to pass whatever the code (a reply too large)
};

// 12002, 12029, 12030, 12031 and 12152 (no valid reply at all).
bool CodeCanPass(uint32_t code);
// 408, 429 and 500 to 599.
bool StatusCanPass(uint32_t status);
bool CanPass(const TryFailure& failure);

// The configured count, held to 0..kMostRetries.
int RetryCount(int configured);

// The wait before retry number retry (1 for the first): 1, 2, 4 s (and on
// doubling) times 0.75 + spread / 2, spread in [0, 1] (a quarter either way).
// A Retry-After of 0 to 30 whole seconds replaces it exactly; any other
// (larger, or a date) is passed over.
std::chrono::milliseconds RetryWait(int retry, double spread, const std::string& retryAfter);

// "retry 1/3 in 1.1 s : network error 12029 (http://h/update/p.zip)" or
// "retry 2/3 in 2.0 s : HTTP status 503 (...)".
std::string RetryLogLine(int retry, int retries, std::chrono::milliseconds wait, const TryFailure& failure,
                         const std::string& url);

// "재시도 대기 중 (1/3)…"
std::string RetryBarText(int retry, int retries);

// A fresh spread for RetryWait, uniform in [0, 1).
double RandomSpread();
