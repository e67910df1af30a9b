#pragma once
// The network as the update uses it: a GET opened one of two ways, then its
// reply read. SystemHttpClient() is the HTTP layer of platform/http.h; step
// tests pass a scripted one instead.
//
// Every call but ContentLength and QueryHeader returns 0 or the WinINet code of its failure
// (12001 and up, or 87), as platform::LastError() gives it. A request releases its handles
// (request, connection, root handle) when it is destroyed; one that failed
// to open is null.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// One request and its reply.
class IHttpRequest {
public:
    virtual ~IHttpRequest() = default;
    // Before Send: "Name: value" lines, each ended by CR LF, with
    // HTTP_ADDREQ_FLAG_* modifiers; empty lines add nothing.
    virtual uint32_t AddHeaders(const std::string& headers, uint32_t modifiers) = 0;
    // Returns once the headers of the final reply have arrived.
    virtual uint32_t Send() = 0;
    // The final reply's status code (200, 404, ...), once sent.
    virtual uint32_t QueryStatusCode(uint32_t& status) = 0;
    // The body's length as the reply announces it; false when it announces none.
    virtual bool ContentLength(uint64_t& length) = 0;
    // The final reply's header of that name (ETag, Content-Range, ...), its
    // value trimmed; false when the reply has none.
    virtual bool QueryHeader(const std::string& name, std::string& value) = 0;
    // Up to size bytes of the body. bytesRead is 0 at its end (0 returned)
    // and after a failure (its code returned).
    virtual uint32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead) = 0;
};

class IHttpClient {
public:
    virtual ~IHttpClient() = default;
    // InternetOpenA(agent, accessType), InternetConnectA(host, port), then
    // HttpOpenRequestA of a GET of target with INTERNET_FLAG_* flags:
    // nothing is on the wire until Send.
    virtual uint32_t OpenRequest(const std::string& agent, uint32_t accessType, const std::string& host,
                                 uint16_t port, const std::string& target, uint32_t flags,
                                 std::unique_ptr<IHttpRequest>& request) = 0;
    // InternetOpenA(agent, accessType), then InternetOpenUrlA of url (http or
    // https) with headers ("Name: value" lines, each ended by CR LF; "" for
    // none) and flags: sent, and the final reply's headers are in. Once
    // stop is set (on any thread) the opening and every read give up within
    // 100 ms with ERROR_INTERNET_OPERATION_CANCELLED.
    virtual uint32_t OpenUrl(const std::string& agent, uint32_t accessType, const std::string& url,
                             const std::string& headers, uint32_t flags, const std::atomic<bool>& stop,
                             std::unique_ptr<IHttpRequest>& request) = 0;
    // The pause before a request is tried again: false, at once (within
    // 50 ms), when stop is set meanwhile. Tests' networks need not wait.
    virtual bool PauseBeforeRetry(std::chrono::milliseconds wait, const std::atomic<bool>& stop);
};

// The HTTP layer of this system; it keeps no state between requests, so any
// thread may use it.
IHttpClient& SystemHttpClient();
