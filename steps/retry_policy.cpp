#include "steps/retry_policy.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>

#include "platform/http.h"
#include "res/window_texts.h"

namespace {

// The network failures that a flaky link gives and that pass with it.
constexpr uint32_t kCodesThatPass[] = {
    platform::ERROR_INTERNET_TIMEOUT,             // no reply in time, or a stalled body
    platform::ERROR_INTERNET_CANNOT_CONNECT,      // refused or unreachable
    platform::ERROR_INTERNET_CONNECTION_ABORTED,  // closed early, a body cut short
    platform::ERROR_INTERNET_CONNECTION_RESET,
    platform::ERROR_HTTP_INVALID_SERVER_RESPONSE,  // closed before a status line
};

// "17" -> 17; false for anything but one to three decimal digits.
bool ParseSeconds(const std::string& text, int& seconds) {
    if (text.empty() || text.size() > 3) return false;
    int value = 0;
    for (unsigned char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    seconds = value;
    return true;
}

}  // namespace

bool CodeCanPass(uint32_t code) {
    return std::find(std::begin(kCodesThatPass), std::end(kCodesThatPass), code) != std::end(kCodesThatPass);
}

bool StatusCanPass(uint32_t status) { return status == 408 || status == 429 || (status >= 500 && status <= 599); }

bool CanPass(const TryFailure& failure) {
    if (failure.final) return false;
    return failure.code != 0 ? CodeCanPass(failure.code) : StatusCanPass(failure.status);
}

int RetryCount(int configured) { return std::clamp(configured, 0, kMostRetries); }

std::chrono::milliseconds RetryWait(int retry, double spread, const std::string& retryAfter) {
    int seconds = 0;
    if (ParseSeconds(retryAfter, seconds) && seconds <= kLongestRetryAfterSeconds) {
        return std::chrono::seconds(seconds);
    }
    const double base = 1000.0 * static_cast<double>(1u << std::clamp(retry - 1, 0, 16));
    const double factor = 0.75 + std::clamp(spread, 0.0, 1.0) / 2;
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
    std::lock_guard<std::mutex> lock(mutex);
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}
