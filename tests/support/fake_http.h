#pragma once
// A scripted transport for step tests, on the seam of
// platform/http_transport.h: no server, no socket, no waiting. Each request
// sent takes the next reply of the script (none left: it fails as a closed
// port does, 12029) and is recorded as it was asked, so a test sees the
// method, URL, agent, proxy, headers and range of every request, and how
// its reply was read. The host's pauses before retries are recorded and
// return at once.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/http.h"
#include "support/recording_host.h"

struct FakeReply {
    uint32_t failure = 0;  // Send fails with it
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
// the transport did not see).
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
    // "GET http://h/p.zip as MyWeb, direct" or "... as Request, via proxy"
    std::string sent;
    std::string headers;  // the request's block, as given
    std::string range;    // "bytes=1500- If-Range: \"v1\""; "" for the whole
    int reads = 0;        // Read calls, the empty and failed ones too
    bool released = false;
};

class FakeTransport : public platform::IHttpTransport {
public:
    std::deque<FakeReply> script;
    std::vector<FakeRequestRecord> requests;

    uint32_t Send(const platform::HttpRequest& request, const std::atomic<bool>* stop,
                  std::unique_ptr<platform::IHttpReply>& reply) override {
        reply.reset();
        FakeReply next = Failure(platform::ERROR_INTERNET_CANNOT_CONNECT);
        if (!script.empty()) {
            next = std::move(script.front());
            script.pop_front();
        }
        requests.push_back({Sent(request), request.headers, Range(request), 0, false});
        auto sent = std::make_unique<Reply>(*this, requests.size() - 1, std::move(next), stop);
        if (stop != nullptr && *stop) return platform::ERROR_INTERNET_OPERATION_CANCELLED;
        if (sent->failure() != 0) return sent->failure();
        reply = std::move(sent);
        return 0;
    }

private:
    class Reply : public platform::IHttpReply {
    public:
        Reply(FakeTransport& http, size_t index, FakeReply reply, const std::atomic<bool>* stop)
            : http_(http), index_(index), reply_(std::move(reply)), stop_(stop) {}
        ~Reply() override { Record().released = true; }

        uint32_t failure() const { return reply_.failure; }

        uint32_t Status() const override { return reply_.status; }
        bool Header(const std::string& name, std::string& value) const override {
            for (const auto& [key, text] : reply_.headers) {
                if (NamesMatch(key, name)) {
                    value = text;
                    return true;
                }
            }
            return false;
        }
        bool ContentLength(uint64_t& length) const override {
            if (!reply_.announced) return false;
            length = reply_.length;
            return true;
        }
        uint32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead) override {
            bytesRead = 0;
            ++Record().reads;
            if (reply_.beforeRead) reply_.beforeRead(read_);
            if (stop_ != nullptr && *stop_) return platform::ERROR_INTERNET_OPERATION_CANCELLED;
            const size_t count = std::min<size_t>(size, reply_.body.size() - read_);
            if (count == 0) return reply_.cut;
            std::memcpy(buffer, reply_.body.data() + read_, count);
            read_ += count;
            bytesRead = static_cast<uint32_t>(count);
            return 0;
        }

    private:
        static bool NamesMatch(const std::string& a, const std::string& b) {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
                       return std::tolower(x) == std::tolower(y);
                   });
        }
        FakeRequestRecord& Record() { return http_.requests[index_]; }

        FakeTransport& http_;
        size_t index_;
        FakeReply reply_;
        const std::atomic<bool>* stop_;
        size_t read_ = 0;
    };

    static std::string Sent(const platform::HttpRequest& request) {
        return request.method + " " + request.url + " as " + request.agent + (request.viaProxy ? ", via proxy" : ", direct");
    }

    static std::string Range(const platform::HttpRequest& request) {
        if (!request.ranged) return "";
        const platform::ByteRange& range = request.range;
        std::string text = "bytes=" + std::to_string(range.first) + "-";
        if (range.last != platform::ByteRange::kToTheEnd) text += std::to_string(range.last);
        if (!range.ifRange.empty()) text += " If-Range: " + range.ifRange;
        return text;
    }
};

// A recording host whose requests go to its fake transport, and whose
// pauses before retries are recorded, not waited for.
struct FakeHttpHost : RecordingHost {
    FakeTransport http;
    std::vector<std::chrono::milliseconds> pauses;  // asked for before retries, in order
    std::function<void()> duringPause;               // e.g. the user's stop
    std::mutex pausing;

    platform::IHttpTransport& Http() override { return http; }
    bool PauseBeforeRetry(std::chrono::milliseconds wait) override {
        std::lock_guard<std::mutex> lock(pausing);  // the delta's requests pause at once
        pauses.push_back(wait);
        if (duringPause) duringPause();
        return !stop;
    }
};
