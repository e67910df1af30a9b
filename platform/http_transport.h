#pragma once
// The one way to HTTP: a request in, a reply out, its body pulled piece by
// piece. WinINet on Windows (http_wininet.cpp), libcurl elsewhere
// (http_curl.cpp); both keep every rule below, and the tests of the net
// layer hold each to the same list.
//
// - Codes: every call gives 0 or a network error code (network_errors.h),
//   never a code of the library underneath.
// - URLs: http and https only (else ERROR_INTERNET_UNRECOGNIZED_SCHEME); one
//   that does not parse (http_url.h) fails with ERROR_INTERNET_INVALID_URL.
//   The target goes on the wire as written but for the bytes a request line
//   cannot hold (SafeRequestText), so no text of the caller can add a header
//   or end the request line.
// - Headers: "Name: value" lines, each ended by CR LF; empty lines add
//   nothing. Each sets its header, over the agent or an earlier line of the
//   same name (any case); an empty value sends the header empty. A line of
//   any other form fails the request (ERROR_HTTP_INVALID_HEADER) before
//   anything goes on the wire. The request carries only these, Host, the
//   agent, and the range's. No cookies are kept or sent, nothing is cached.
// - Range: one range, "Range: bytes=first-[last]", with "If-Range:" when a
//   validator is given; the reply says what came: 206 with Content-Range,
//   200 with the whole body (the validator no longer holds, or no ranges),
//   or 416. The transport itself judges none of them.
// - Redirects: 300, 301, 302, 303, 307 and 308 with a Location are followed,
//   relative ones against the URL they came from, at most 10, to http and
//   https only (else ERROR_HTTP_REDIRECT_FAILED), each with the same headers
//   and range. Interim replies (1xx) are passed over.
// - Time: a connection attempt gives up after 60 s; a transfer that brings
//   less than 1 byte/s for 60 s fails with ERROR_INTERNET_TIMEOUT.
// - Stop: once *stop is true (set on any thread) Send and Read give up within
//   100 ms with ERROR_INTERNET_OPERATION_CANCELLED; a stop set before Send
//   puts nothing on the wire. Null: never.
// - The end of a body: Read gives 0 bytes and code 0 once the body has ended
//   whole (its Content-Length, its last chunk, or the close of a body without
//   either), and so again on every later read. A body cut short of its
//   length or of its last chunk hands over what arrived, then fails with
//   ERROR_INTERNET_CONNECTION_ABORTED (ERROR_INTERNET_CONNECTION_RESET for a
//   reset), and so again on every later read. A Read never gives 0 bytes
//   before the end.
// - Size: a Read hands over at most size bytes (and at most 64 KiB); a body
//   is never held whole, so memory stays flat however long it is. Only a
//   Content-Length announces a length, and never beside chunks.
// - HTTPS verifies the certificate chain against the system's CA store, its
//   validity period and the host name (ERROR_INTERNET_INVALID_CA,
//   ..._SEC_CERT_DATE_INVALID, ..._SEC_CERT_CN_INVALID).
// - Connections: one transport keeps the connections that a reply leaves
//   open and takes them again for the next request to the same server.
//   Any thread may send on it, several at once; each reply is its own and is
//   used by one thread at a time.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/network_errors.h"

namespace platform {

// Bytes first..last of a body (kToTheEnd: to its end).
struct ByteRange {
    static constexpr uint64_t kToTheEnd = UINT64_MAX;
    uint64_t first = 0;
    uint64_t last = kToTheEnd;
    std::string ifRange;  // an ETag or a date; empty: none
};

struct HttpRequest {
    std::string method = "GET";  // GET, or HEAD for the reply's headers alone
    std::string url;
    std::string agent;           // the User-Agent, unless headers name another
    // The system's proxy settings; false: direct. A transport may read them
    // once, at its first request that asks for them, and keep them.
    bool viaProxy = false;
    std::string headers;
    bool ranged = false;         // ask for range only
    ByteRange range;
};

class IHttpReply {
public:
    virtual ~IHttpReply() = default;
    // The final reply's status: 200, 206, 404, ...
    virtual uint32_t Status() const = 0;
    // The final reply's header of that name (any case), without the blanks
    // around its value: ETag, Content-Range, Last-Modified, Retry-After, ...
    virtual bool Header(const std::string& name, std::string& value) const = 0;
    // The body's length as the headers announce it; false when they do not.
    virtual bool ContentLength(uint64_t& length) const = 0;
    // Up to size bytes of the body into buffer; see the end of a body above.
    virtual uint32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead) = 0;
};

class IHttpTransport {
public:
    virtual ~IHttpTransport() = default;
    // Sends request and returns once the final reply's headers are in; the
    // body may still be on its way. reply is null after a failure.
    virtual uint32_t Send(const HttpRequest& request, const std::atomic<bool>* stop,
                          std::unique_ptr<IHttpReply>& reply) = 0;
};

// The process's transport.
IHttpTransport& SystemTransport();

// A transport with connections of its own.
std::unique_ptr<IHttpTransport> NewSystemTransport();

}  // namespace platform
