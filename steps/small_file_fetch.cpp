/*
 * Fetches a small file into memory with a size bound, retries and a way to stop. FetchOnce makes
 * one try and describes its failure; FetchSmallFile loops over tries, lets MayRetry judge that
 * failure and WaitToRetry pause between them.
 */
#include "steps/small_file_fetch.h"

#include <memory>
#include <vector>

#include "net/http.h"
#include "net/transfer_floor.h"
#include "steps/download_package.h"
#include "steps/retry_wait.h"

namespace {

constexpr uint32_t kReadSize = 4096;

std::string NetworkError(uint32_t code) { return " (network error " + std::to_string(code) + ")"; }

// One try: the body of a 200 reply; else why not, and what the try's failure was.
SmallFetch FetchOnce(platform::IHttpTransport& http, const std::string& url, size_t limit, const std::atomic<bool>& stop,
                     std::string& text, std::string& detail, TryFailure& failure) {
    std::unique_ptr<platform::IHttpReply> reply;
    uint32_t code = http.Send(PackageRequest(url), &stop, reply);
    const uint32_t status = code == 0 ? reply->Status() : 0;
    failure = TryFailure{code, status, "", false};
    if (code != 0) {
        detail = NetworkError(code);
        return SmallFetch::Missing;
    }
    if (status != 200) {
        reply->Header("Retry-After", failure.retryAfter);
        detail = " (HTTP status " + std::to_string(status) + ")";
        return SmallFetch::Missing;
    }
    // Set ahead of the announced-length check so that its early return already carries the flag.
    // It is cleared again below, because a read that breaks off later may well pass on another
    // try.
    failure.final = true;  // too large is final
    detail = " (larger than " + std::to_string(limit) + " bytes)";
    uint64_t announced = 0;
    if (reply->ContentLength(announced) && announced > limit) return SmallFetch::TooLarge;
    failure.final = false;
    std::vector<char> buffer(kReadSize);
    TransferFloor floor;
    // The test allows a text of exactly limit bytes one more read: if that finds the end, the file
    // is Whole; if it brings even one byte, the loop ends as TooLarge. This also catches replies
    // that announce no length.
    while (text.size() <= limit) {
        uint32_t count = 0;
        code = reply->Read(buffer.data(), kReadSize, count);
        // A transfer below the floor is treated as a time-out, so it takes the same path as a
        // network error and can be retried.
        if (code == 0 && count > 0 && !floor.Holds(text.size() + count)) code = platform::ERROR_INTERNET_TIMEOUT;
        if (code != 0) {
            failure.code = code;
            detail = NetworkError(code);
            return SmallFetch::Missing;
        }
        // An empty read also follows when a stop cuts the transfer, so the flag decides whether
        // the text may count as complete.
        if (count == 0) return stop ? SmallFetch::Stopped : SmallFetch::Whole;
        text.append(buffer.data(), count);
        if (stop) return SmallFetch::Stopped;
    }
    failure.final = true;
    return SmallFetch::TooLarge;
}

}  // namespace

SmallFetch FetchSmallFile(IStepHost& host, const char* function, const std::string& url, size_t limit,
                          std::string& text, std::string& detail) {
    for (int retries = 0;; ++retries) {
        TryFailure failure;
        // A failed try can leave part of a body behind, and FetchOnce appends, so each try must
        // start empty.
        text.clear();
        detail.clear();
        const SmallFetch end = FetchOnce(host.Http(), url, limit, host.StopRequested(), text, detail, failure);
        // A stop outranks the result: even a file that arrived whole is reported as Stopped.
        if (end == SmallFetch::Whole || host.StopRequested()) return host.StopRequested() ? SmallFetch::Stopped : end;
        if (!MayRetry(host, retries, failure)) return end;
        if (!WaitToRetry(host, function, retries + 1, failure, url)) return SmallFetch::Stopped;
    }
}
