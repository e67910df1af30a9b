#pragma once
// A scripted network for step tests, on the steps' own HTTP seam: no server,
// no socket, no waiting. Each request opened takes the next reply of the
// script (none left: it fails as a closed port does, 12029) and is recorded
// as it was asked, so a test sees the agent, the access type, the flags, the
// headers and the target of every request, and how it was read. The pauses
// before retries are recorded and return at once.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/http_client.h"
#include "platform/http.h"
#include "support/recording_host.h"

struct FakeReply {
    uint32_t failure = 0;  // the request fails where it goes on the wire (OpenUrl or Send)
    uint32_t status = 200;
    std::string body;
    bool announced = true;  // with a length: body's size unless length says more
    uint64_t length = 0;
    uint32_t cut = 0;  // once the body is read, reads fail with this code
    std::vector<std::pair<std::string, std::string>> headers;  // ETag, Content-Range, ...
    // Before each read, with the bytes read so far: a test sets the stop flag
    // or throws here.
    std::function<void(uint64_t read)> beforeRead;
};

// "200 OK" or any other status, with Content-Length.
inline FakeReply Reply(uint32_t status, std::string body) {
    FakeReply reply;
    reply.status = status;
    reply.length = body.size();
    reply.body = std::move(body);
    return reply;
}

// A reply without a length (chunked, or up to the close).
inline FakeReply UnannouncedReply(std::string body) {
    FakeReply reply = Reply(200, std::move(body));
    reply.announced = false;
    return reply;
}

// Announces length, sends body, then breaks off (12030: closed early).
inline FakeReply CutReply(std::string body, uint64_t length, uint32_t code = 12030) {
    FakeReply reply = Reply(200, std::move(body));
    reply.length = length;
    reply.cut = code;
    return reply;
}

// The same reply announcing another length (short of its body: a cut that
// the layer did not see).
inline FakeReply AnnouncedLength(FakeReply reply, uint64_t length) {
    reply.length = length;
    return reply;
}

// The same reply without a length (chunked).
inline FakeReply Unannounced(FakeReply reply) {
    reply.announced = false;
    return reply;
}

// The same reply with one more header.
inline FakeReply With(std::string name, std::string value, FakeReply reply) {
    reply.headers.emplace_back(std::move(name), std::move(value));
    return reply;
}

inline FakeReply Failure(uint32_t code) {
    FakeReply reply;
    reply.failure = code;
    return reply;
}

// One request as the fake saw it.
struct FakeRequestRecord {
    // "OpenUrl MyWeb direct 0x80000000 http://h/p.zip" or
    // "OpenRequest Request preconfig 0x84080000 h:80 /version/appinfo.php?q"
    std::string opened;
    std::string headers;  // as given to OpenUrl or added, all calls together
    uint32_t modifiers = 0;
    bool sent = false;
    int reads = 0;  // Read calls, the empty and failed ones too
    bool released = false;
};

class FakeHttp : public IHttpClient {
public:
    std::deque<FakeReply> script;
    std::vector<FakeRequestRecord> requests;
    std::vector<std::chrono::milliseconds> pauses;  // asked for before retries, in order
    std::function<void()> duringPause;               // e.g. the user's stop

    uint32_t OpenRequest(const std::string& agent, uint32_t accessType, const std::string& host, uint16_t port,
                         const std::string& target, uint32_t flags,
                         std::unique_ptr<IHttpRequest>& request) override {
        request = Take(Opening("OpenRequest", agent, accessType, flags) + " " + host + ":" + std::to_string(port) +
                       " " + target, nullptr);
        return 0;
    }
    uint32_t OpenUrl(const std::string& agent, uint32_t accessType, const std::string& url,
                     const std::string& headers, uint32_t flags, const std::atomic<bool>& stop,
                     std::unique_ptr<IHttpRequest>& request) override {
        std::unique_ptr<Request> opened = Take(Opening("OpenUrl", agent, accessType, flags) + " " + url, &stop);
        requests.back().headers = headers;
        request.reset();
        const uint32_t code = opened->Send();
        if (code == 0) request = std::move(opened);
        return code;
    }

    bool PauseBeforeRetry(std::chrono::milliseconds wait, const std::atomic<bool>& stop) override {
        pauses.push_back(wait);
        if (duringPause) duringPause();
        return !stop;
    }

private:
    class Request : public IHttpRequest {
    public:
        Request(FakeHttp& http, size_t index, FakeReply reply, const std::atomic<bool>* stop)
            : http_(http), index_(index), reply_(std::move(reply)), stop_(stop) {}
        ~Request() override { Record().released = true; }

        uint32_t AddHeaders(const std::string& headers, uint32_t modifiers) override {
            if (Record().sent) return platform::ERROR_INTERNET_INCORRECT_HANDLE_STATE;
            Record().headers += headers;
            Record().modifiers = modifiers;
            return 0;
        }
        uint32_t Send() override {
            if (Record().sent) return platform::ERROR_INTERNET_INCORRECT_HANDLE_STATE;
            if (Stopped()) return platform::ERROR_INTERNET_OPERATION_CANCELLED;
            if (reply_.failure != 0) return reply_.failure;
            Record().sent = true;
            return 0;
        }
        uint32_t QueryStatusCode(uint32_t& status) override {
            status = 0;
            if (!Record().sent) return platform::ERROR_INTERNET_INCORRECT_HANDLE_STATE;
            status = reply_.status;
            return 0;
        }
        bool ContentLength(uint64_t& length) override {
            if (!Record().sent || !reply_.announced) return false;
            length = reply_.length;
            return true;
        }
        bool QueryHeader(const std::string& name, std::string& value) override {
            if (!Record().sent) return false;
            for (const auto& [key, text] : reply_.headers) {
                if (key.size() == name.size() &&
                    std::equal(key.begin(), key.end(), name.begin(), [](unsigned char a, unsigned char b) {
                        return std::tolower(a) == std::tolower(b);
                    })) {
                    value = text;
                    return true;
                }
            }
            return false;
        }
        uint32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead) override {
            bytesRead = 0;
            ++Record().reads;
            if (!Record().sent) return platform::ERROR_INTERNET_INCORRECT_HANDLE_STATE;
            if (reply_.beforeRead) reply_.beforeRead(read_);
            if (Stopped()) return platform::ERROR_INTERNET_OPERATION_CANCELLED;
            const size_t count = std::min<size_t>(size, reply_.body.size() - read_);
            if (count == 0) return reply_.cut;
            std::memcpy(buffer, reply_.body.data() + read_, count);
            read_ += count;
            bytesRead = static_cast<uint32_t>(count);
            return 0;
        }

    private:
        FakeRequestRecord& Record() { return http_.requests[index_]; }
        bool Stopped() const { return stop_ != nullptr && *stop_; }

        FakeHttp& http_;
        size_t index_;
        FakeReply reply_;
        const std::atomic<bool>* stop_;
        size_t read_ = 0;
    };

    static std::string Opening(const char* call, const std::string& agent, uint32_t accessType, uint32_t flags) {
        const char* access = accessType == platform::INTERNET_OPEN_TYPE_DIRECT      ? "direct"
                             : accessType == platform::INTERNET_OPEN_TYPE_PRECONFIG ? "preconfig"
                                                                                    : "?";
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(flags));
        return std::string(call) + " " + agent + " " + access + " " + hex;
    }

    std::unique_ptr<Request> Take(const std::string& opened, const std::atomic<bool>* stop) {
        FakeReply reply = Failure(platform::ERROR_INTERNET_CANNOT_CONNECT);
        if (!script.empty()) {
            reply = std::move(script.front());
            script.pop_front();
        }
        requests.emplace_back();
        requests.back().opened = opened;
        return std::make_unique<Request>(*this, requests.size() - 1, std::move(reply), stop);
    }
};

// A recording host whose requests go to its fake network.
struct FakeHttpHost : RecordingHost {
    FakeHttp http;
    IHttpClient& Http() override { return http; }
};
