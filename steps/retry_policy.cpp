/*
 * Holds the arithmetic and wording of retries: which failures may pass, how many retries are
 * allowed, how long to wait and what to show. Apart from the shared random generator it keeps no
 * state.
 */
#include "steps/retry_policy.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>

#include "net/http.h"
#include "platform/decimal.h"
#include "res/window_texts.h"

bool CodeCanPass(uint32_t code) { return platform::NetworkErrorCanPass(code); }

bool StatusCanPass(uint32_t status) { return status == 408 || status == 429 || (status >= 500 && status <= 599); }

bool CanPass(const TryFailure& failure) {
    // The final flag outranks the code and status, so a reply found too large is not fetched
    // again.
    if (failure.final) return false;
    return failure.code != 0 ? CodeCanPass(failure.code) : StatusCanPass(failure.status);
}

int RetryCount(int configured) { return std::clamp(configured, 0, kMostRetries); }

std::chrono::milliseconds RetryWait(int retry, double spread, const std::string& retryAfter) {
    uint64_t seconds = 0;  // one to three digits
    // A usable Retry-After is taken as it stands, without spread: "0" retries at once and "30"
    // waits 30 s. "45" parses but exceeds the limit, so the computed wait applies.
    if (ParseDecimal(retryAfter, 3, seconds) && seconds <= static_cast<uint64_t>(kLongestRetryAfterSeconds)) {
        return std::chrono::seconds(static_cast<long long>(seconds));
    }
    // The clamp keeps the shift in range for any retry number: 0 counts as the first retry, and
    // doubling ends at 2 to the power of 16.
    const double base = 1000.0 * static_cast<double>(1u << std::clamp(retry - 1, 0, 16));
    const double factor = 0.75 + std::clamp(spread, 0.0, 1.0) / 2;
    // Adding 0.5 rounds to the nearest millisecond. Retry 2 with spread 0.2 gives 2000 * 0.85 =
    // 1700 ms.
    return std::chrono::milliseconds(static_cast<long long>(base * factor + 0.5));
}

std::string RetryLogLine(int retry, int retries, std::chrono::milliseconds wait, const TryFailure& failure,
                         const std::string& url) {
    char head[64];
    std::snprintf(head, sizeof head, "retry %d/%d in %.1f s : ", retry, retries,
                  static_cast<double>(wait.count()) / 1000);
    const std::string reason = failure.code != 0 ? "network error " + std::to_string(failure.code)
                                                 : "HTTP status " + std::to_string(failure.status);
    return head + reason + " (" + url + ")";
}

std::string RetryBarText(int retry, int retries) {
    return std::string(res::WindowText(res::Text::RetryWaiting)) + " (" + std::to_string(retry) + "/" +
           std::to_string(retries) + ")" + res::WindowText(res::Text::Ellipsis);
}

double RandomSpread() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    // The generator is shared and changes with each draw, so threads that retry at the same time
    // must take turns.
    std::lock_guard<std::mutex> lock(mutex);
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}
