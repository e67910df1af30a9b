#pragma once
// The HTTP layer: the few WinINet operations the update needs, on WinINet
// itself on Windows (http_wininet.cpp) and over libcurl elsewhere
// (http_curl.cpp).
//
// Every call that fails leaves a WinINet error code (12001 and up, or 87)
// as the calling thread's last error (LastError). Handles are RAII objects;
// declare them in the order of opening (session, connection, request) so
// that their scopes release them in reverse.
//
// What the layer does on its own, as WinINet does by default: a connection
// attempt gives up after 60 s; a transfer below 1 byte/s for 60 s fails with
// ERROR_INTERNET_TIMEOUT; up to 10 redirects are followed, to http and https
// only; no cookies are kept or sent and nothing is cached. HTTPS always
// verifies the certificate chain against the system's CA store, its validity
// period and the host name. Request targets and URLs go on the wire in safe
// form (SafeRequestText), so no text of the caller can add a header or end
// the request line.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// What the system keeps open for a session or a connection, where the layer
// has a handle of the system's own (WinINet's HINTERNET); only such a layer
// defines it.
struct InternetHandle;

// The error codes this layer reports.
enum : uint32_t {
    ERROR_INVALID_PARAMETER = 87,
    ERROR_INTERNET_TIMEOUT = 12002,
    ERROR_INTERNET_INTERNAL_ERROR = 12004,
    ERROR_INTERNET_INVALID_URL = 12005,
    ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006,
    ERROR_INTERNET_NAME_NOT_RESOLVED = 12007,
    ERROR_INTERNET_OPERATION_CANCELLED = 12017,
    ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019,
    ERROR_INTERNET_CANNOT_CONNECT = 12029,
    ERROR_INTERNET_CONNECTION_ABORTED = 12030,
    ERROR_INTERNET_CONNECTION_RESET = 12031,
    ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037,
    ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038,
    ERROR_INTERNET_INVALID_CA = 12045,
    ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152,
    ERROR_HTTP_INVALID_HEADER = 12153,
    ERROR_HTTP_REDIRECT_FAILED = 12156,
};

// The last error code left by a failed call on this thread; 0 before any.
uint32_t LastError();

// Access types of InternetSession::Open.
constexpr uint32_t INTERNET_OPEN_TYPE_PRECONFIG = 0;  // proxies of the environment
constexpr uint32_t INTERNET_OPEN_TYPE_DIRECT = 1;     // no proxy at all

// Request flags. The layer never caches and keeps no cookies, so RELOAD,
// NO_CACHE_WRITE and NO_COOKIES hold always; SECURE asks for HTTPS.
constexpr uint32_t INTERNET_FLAG_RELOAD = 0x80000000;
constexpr uint32_t INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr uint32_t INTERNET_FLAG_SECURE = 0x00800000;
constexpr uint32_t INTERNET_FLAG_NO_COOKIES = 0x00080000;

// Modifiers of HttpRequest::AddHeaders.
constexpr uint32_t HTTP_ADDREQ_FLAG_ADD = 0x20000000;
constexpr uint32_t HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

// Service types of ParseUrl.
constexpr uint32_t AFX_INET_SERVICE_HTTP = 3;
constexpr uint32_t AFX_INET_SERVICE_HTTPS = 4107;
constexpr uint32_t AFX_INET_SERVICE_UNK = 4096;  // any other scheme

struct ParsedUrl {
    uint32_t service = AFX_INET_SERVICE_UNK;
    std::string host;   // without port
    uint16_t port = 0;  // as written, else 80 for http and 443 for https
    std::string target; // the rest as written: http://h:1/v?q -> /v?q
};

// Splits scheme://host[:port][/...|?...]. Fails with ERROR_INTERNET_INVALID_URL
// when there is no "://", no host, a host of other characters than letters,
// digits, "-", ".", "_" (or an [IPv6] literal), or a bad port. Any scheme
// parses; the service type tells http and https from the others.
bool ParseUrl(const std::string& url, ParsedUrl& parsed);

// Percent-encodes the bytes a request target cannot hold: control bytes
// (CR and LF among them), space, "#", DEL and bytes from 0x80 up. Every other
// byte stays as written: "/a b?x=%41#" -> "/a%20b?x=%41%23".
std::string SafeRequestText(const std::string& text);

// The root handle: the agent name and the way to the servers.
class InternetSession {
public:
    // agent is the User-Agent unless a request's headers name another.
    bool Open(const std::string& agent, uint32_t accessType);

private:
    friend class InternetConnection;
    friend class HttpRequest;
    bool open_ = false;
    bool direct_ = false;
    std::string agent_;
    std::shared_ptr<InternetHandle> handle_;
};

// A server to talk to over HTTP; nothing goes on the wire until a request is sent.
class InternetConnection {
public:
    bool Open(const InternetSession& session, const std::string& host, uint16_t port);

private:
    friend class HttpRequest;
    bool open_ = false;
    bool direct_ = false;
    std::string agent_;
    std::string host_;
    uint16_t port_ = 0;
    std::shared_ptr<InternetHandle> handle_;
};

// One request and its reply. The reply body is pulled with Read, piece by
// piece as it arrives; it is never held whole.
class HttpRequest {
public:
    HttpRequest();
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // A GET of target over HTTP/1.1; INTERNET_FLAG_SECURE makes it HTTPS.
    bool Open(const InternetConnection& connection, const std::string& target, uint32_t flags);

    // headers: "Name: value" lines, each ended by CR LF; empty lines add
    // nothing. With HTTP_ADDREQ_FLAG_REPLACE a header of the same name that
    // the request already carries takes the new value; with
    // HTTP_ADDREQ_FLAG_ADD one it does not carry yet is added. A line without
    // ":" fails with ERROR_HTTP_INVALID_HEADER. The request carries only these
    // headers, Host and the session's agent (unless replaced).
    bool AddHeaders(const std::string& headers, uint32_t modifiers);

    // Sends the request and returns once the headers of the final reply have
    // arrived (interim replies and followed redirects are passed over).
    bool Send();

    // Open and Send in one: a GET of url (http or https) that carries Host,
    // the session's agent and the given headers (as AddHeaders takes them,
    // added or replacing). Fails with ERROR_INTERNET_UNRECOGNIZED_SCHEME for
    // any other scheme.
    bool OpenUrl(const InternetSession& session, const std::string& url, uint32_t flags,
                 const std::string& headers = "");

    // The final reply's status code (200, 404, ...), once Send or OpenUrl has
    // returned true; as HttpQueryInfo with HTTP_QUERY_STATUS_CODE gives it.
    bool QueryStatusCode(uint32_t& status);

    // The body's length as the final reply's headers announce it (after
    // Send); false when they announce none (chunked, or up to the close).
    bool ContentLength(uint64_t& length) const;

    // The value of the final reply's header of that name (any case), as
    // sent, without the spaces around it; false when the reply has none.
    // For ETag, Last-Modified, Content-Range, Retry-After.
    bool QueryHeader(const std::string& name, std::string& value) const;

    // Once *stop is true (it may be set on any thread), Send, OpenUrl and
    // Read give up within 100 ms and fail with
    // ERROR_INTERNET_OPERATION_CANCELLED. Set before opening; null: never.
    void StopWhen(const std::atomic<bool>* stop) { stop_ = stop; }

    // Copies up to size bytes of the reply body into buffer. bytesRead is 0
    // at the end of the body (the call succeeds) and after a failure (it fails).
    bool Read(void* buffer, uint32_t size, uint32_t& bytesRead);

    void Close();

private:
    struct Transfer;
    std::unique_ptr<Transfer> transfer_;
    const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace platform
