/*
 * Carries out the HTTP interface on the platform layer's handles. The client makes a request
 * object, opens its handles in one of two ways and hands it over only if every step succeeded; the
 * caller then sends, queries and reads through it. Failures travel as the platform's last error,
 * turned into a return value right after the failing call. The retry pause stands apart and
 * touches no handle.
 */
#include "net/http_client.h"

#include <algorithm>
#include <thread>

#include "platform/http.h"

namespace {

uint32_t Code(bool ok) { return ok ? 0 : platform::LastError(); }

// The three handles of one request, released in reverse order of opening.
class SystemRequest : public IHttpRequest {
public:
    uint32_t Open(const std::string& agent, uint32_t accessType, const std::string& host, uint16_t port,
                  const std::string& target, uint32_t flags) {
        // The chain stops at the first step that fails, so the error read is that step's own: if
        // the connection fails, the request is never tried.
        return Code(root_.Open(agent, accessType) && connection_.Open(root_, host, port) &&
                    request_.Open(connection_, target, flags));
    }
    // The connection handle stays unopened here. The stop flag is passed by address and also ends
    // later reads, so it must outlive the request.
    uint32_t OpenUrl(const std::string& agent, uint32_t accessType, const std::string& url,
                     const std::string& headers, uint32_t flags, const std::atomic<bool>& stop) {
        request_.StopWhen(&stop);  // before opening: the opening itself waits for the reply
        return Code(root_.Open(agent, accessType) && request_.OpenUrl(root_, url, flags, headers));
    }

    uint32_t AddHeaders(const std::string& headers, uint32_t modifiers) override {
        return Code(request_.AddHeaders(headers, modifiers));
    }
    uint32_t Send() override { return Code(request_.Send()); }
    uint32_t QueryStatusCode(uint32_t& status) override { return Code(request_.QueryStatusCode(status)); }
    bool ContentLength(uint64_t& length) override { return request_.ContentLength(length); }
    bool QueryHeader(const std::string& name, std::string& value) override {
        return request_.QueryHeader(name, value);
    }
    uint32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead) override {
        return Code(request_.Read(buffer, size, bytesRead));
    }

private:
    // Declaration order matters: members are destroyed last to first, so the request closes before
    // the connection and root it was opened from.
    platform::InternetSession root_;
    platform::InternetConnection connection_;
    platform::HttpRequest request_;
};

class SystemClient : public IHttpClient {
public:
    uint32_t OpenRequest(const std::string& agent, uint32_t accessType, const std::string& host, uint16_t port,
                         const std::string& target, uint32_t flags,
                         std::unique_ptr<IHttpRequest>& request) override {
        auto opened = std::make_unique<SystemRequest>();
        const uint32_t code = opened->Open(agent, accessType, host, port, target, flags);
        return Keep(code, opened, request);
    }
    uint32_t OpenUrl(const std::string& agent, uint32_t accessType, const std::string& url,
                     const std::string& headers, uint32_t flags, const std::atomic<bool>& stop,
                     std::unique_ptr<IHttpRequest>& request) override {
        auto opened = std::make_unique<SystemRequest>();
        const uint32_t code = opened->OpenUrl(agent, accessType, url, headers, flags, stop);
        return Keep(code, opened, request);
    }

private:
    // A request that failed to open is released at once.
    static uint32_t Keep(uint32_t code, std::unique_ptr<SystemRequest>& opened,
                         std::unique_ptr<IHttpRequest>& request) {
        // Emptied first, so a failed open never leaves the caller with an earlier request. The
        // code is already a plain value, so releasing the handles afterwards cannot change it.
        request.reset();
        if (code == 0) request = std::move(opened);
        return code;
    }
};

constexpr std::chrono::milliseconds kPauseSlice{20};  // how soon a stop ends the pause

}  // namespace

// Stop is tested before the deadline, so a stop set during the last slice still gives false. A
// wait of 50 ms sleeps about 20, 20 and 10; zero or less returns true at once unless stop is set.
bool IHttpClient::PauseBeforeRetry(std::chrono::milliseconds wait, const std::atomic<bool>& stop) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!stop) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kPauseSlice));
    }
    return false;
}

IHttpClient& SystemHttpClient() {
    static SystemClient client;
    return client;
}
