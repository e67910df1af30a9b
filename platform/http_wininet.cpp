// The transport on WinINet itself. Root handles are asynchronous
// (http_wininet_async.h), so that a stop reaches every wait, and are kept
// by the transport, one per agent and way to the servers, so that WinINet
// keeps their connections for the next request; redirects are followed
// here, by http_rules.h; the reply's body is counted against its
// Content-Length, since WinINet ends a cut reply as if it were whole.

// http_rules.h brings the network error codes, named as WinINet names them:
// it comes before WinINet's headers, whose macros of the same names and
// values then stand for them below.
#include "platform/http_rules.h"

#include "platform/decimal.h"
#include "platform/http_wininet_async.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// One HINTERNET, closed once, after the handles opened from it (which keep
// it open through parent).
struct InternetHandle {
    InternetHandle(HINTERNET opened, std::shared_ptr<InternetHandle> from)
        : handle(opened), parent(std::move(from)) {}
    ~InternetHandle() { InternetCloseHandle(handle); }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;

    HINTERNET handle;
    std::shared_ptr<InternetHandle> parent;
};

constexpr DWORD kTimeoutMs = kConnectTimeoutSeconds * 1000;  // connect, and each send and receive
// The most a closed request waits for WinINet to take its connection back.
constexpr std::chrono::milliseconds kPoolWait{1000};
constexpr size_t kReadBufferSize = kMostReadSize;

// Every request: always from the server, nothing cached, no cookies, no
// dialog, and redirects left to Send, which follows them by http_rules.h.
// No flag that waives a certificate check reaches WinINet.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI |
                                INTERNET_FLAG_NO_AUTO_REDIRECT;

// A failure as WinINet numbers it. Wine's WinINet passes a reset or an
// abort of the socket on as Winsock's own code (10054 when a reset comes
// before the body's first bytes), which no caller would know for the cut
// that it is; 0 (no failure left) is a generic one.
uint32_t WinInetCode(DWORD error) {
    switch (error) {
    case 0: return ERROR_INTERNET_INTERNAL_ERROR;
    case WSAECONNRESET: return ERROR_INTERNET_CONNECTION_RESET;
    case WSAECONNABORTED: return ERROR_INTERNET_CONNECTION_ABORTED;
    case WSAETIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case WSAECONNREFUSED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH: return ERROR_INTERNET_CANNOT_CONNECT;
    default: return error;
    }
}

uint32_t ErrorOfWinInet() { return WinInetCode(GetLastError()); }

bool SetTimeouts(HINTERNET root) {
    DWORD timeout = kTimeoutMs;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                         INTERNET_OPTION_RECEIVE_TIMEOUT}) {
        if (!InternetSetOptionA(root, option, &timeout, sizeof timeout)) return false;
    }
    return true;
}

bool ContainsNoCase(const std::string& text, const char* word) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

// One request through its redirects, and the final reply.
struct Transfer {
    std::shared_ptr<InternetHandle> root;
    std::string verb;
    std::vector<HeaderLine> headers;  // for every request that redirects lead to
    const std::atomic<bool>* stop = nullptr;

    std::shared_ptr<InternetHandle> connection;
    std::string url;  // where the request goes: scheme://host:port/target

    // The request handle and what WinINet writes for it.
    HINTERNET request = nullptr;
    std::shared_ptr<Completion> completion;

    // The final reply.
    bool cancelled = false;
    DWORD status = 0;
    bool announced = false;  // a Content-Length, and no chunks
    uint64_t length = 0;
    uint64_t received = 0;
    bool ended = false;
    uint32_t endError = 0;  // of an end that came too early, given again by later reads

    ~Transfer() { CloseRequest(); }

    bool Stopped() const { return stop != nullptr && stop->load(); }

    void CloseRequest() {
        if (request == nullptr) return;
        InternetCloseHandle(request);  // its completion goes with its last report
        request = nullptr;
        // A body read to its end leaves its connection to WinINet's pool only
        // once WinINet lets the handle go, which may come on one of its own
        // threads after the close has returned: the next request would not
        // find the connection there yet.
        if (ended && endError == 0 && !cancelled) completion->WaitClosed(kPoolWait);
    }

    // A stop: nothing of this request goes on, and WinINet may finish the
    // pending call whenever it likes.
    uint32_t Cancel() {
        cancelled = true;
        CloseRequest();
        connection.reset();
        return ERROR_INTERNET_OPERATION_CANCELLED;
    }

    // The request at place, with the headers, not yet sent. For HTTP the
    // connection only records the server: it returns at once, even on an
    // asynchronous root.
    uint32_t Open(const RequestPlace& place) {
        CloseRequest();
        HINTERNET opened = InternetConnectA(root->handle, place.host.c_str(), place.port, nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 0);
        if (opened == nullptr) return ErrorOfWinInet();
        connection = std::make_shared<InternetHandle>(opened, root);
        url = place.url;
        if (const uint32_t code = OpenRequest(place)) return code;
        for (const HeaderLine& header : headers) {
            if (!AddHeader(header)) return ErrorOfWinInet();
        }
        return 0;
    }

    uint32_t OpenRequest(const RequestPlace& place) {
        auto fresh = std::make_shared<Completion>(kReadBufferSize);
        const DWORD_PTR key = RegisterCompletion(fresh);
        HINTERNET opened =
            HttpOpenRequestA(connection->handle, verb.c_str(), WinInetTarget(place.path).c_str(), "HTTP/1.1",
                             nullptr, nullptr, kRequestFlags | (place.secure ? INTERNET_FLAG_SECURE : 0), key);
        if (opened == nullptr) {
            const uint32_t error = ErrorOfWinInet();
            ForgetCompletion(key);
            return error;
        }
        request = opened;
        completion = std::move(fresh);
        return 0;
    }

    // Runs one call that may pend: 0 once it has succeeded, else its error.
    template <class Call>
    uint32_t Run(Call call) {
        if (cancelled || Stopped()) return Cancel();
        completion->Arm();
        if (call()) return 0;
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) return WinInetCode(error);
        INTERNET_ASYNC_RESULT result{};
        if (!completion->Wait(stop, result)) return Cancel();
        if (result.dwResult != 0) return 0;
        return WinInetCode(result.dwError);
    }

    bool QueryText(DWORD query, std::string& text) const {
        std::vector<char> buffer(256);
        for (;;) {
            DWORD size = static_cast<DWORD>(buffer.size());
            if (HttpQueryInfoA(request, query, buffer.data(), &size, nullptr)) {
                text.assign(buffer.data(), size);
                return true;
            }
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
            buffer.resize(size + 1);
        }
    }

    // A reply header by name (HTTP_QUERY_CUSTOM takes the name in the buffer).
    bool QueryCustom(const std::string& name, std::string& text) const {
        std::vector<char> buffer(std::max<size_t>(name.size() + 1, 256), '\0');
        for (;;) {
            std::fill(buffer.begin(), buffer.end(), '\0');
            std::copy(name.begin(), name.end(), buffer.begin());
            DWORD size = static_cast<DWORD>(buffer.size());
            if (HttpQueryInfoA(request, HTTP_QUERY_CUSTOM, buffer.data(), &size, nullptr)) {
                text.assign(buffer.data(), size);
                return true;
            }
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size < buffer.size()) return false;
            buffer.resize(std::max<size_t>(size + 1, name.size() + 1));
        }
    }

    // Whether the request carries a header of that name already.
    bool Carries(const std::string& name) const {
        std::vector<char> buffer(name.begin(), name.end());
        buffer.resize(std::max<size_t>(buffer.size() + 1, 256), '\0');
        DWORD size = static_cast<DWORD>(buffer.size());
        return HttpQueryInfoA(request, HTTP_QUERY_CUSTOM | HTTP_QUERY_FLAG_REQUEST_HEADERS, buffer.data(),
                              &size, nullptr) ||
               GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    }

    bool AddLine(const HeaderLine& header, DWORD modifiers) {
        const std::string line = header.name + ": " + header.value + "\r\n";
        return HttpAddRequestHeadersA(request, line.c_str(), static_cast<DWORD>(line.size()), modifiers);
    }

    // Sets the header over one the request carries (the agent): WinINet
    // removes a header replaced by an empty value, so that one is added again.
    bool AddHeader(const HeaderLine& header) {
        if (!Carries(header.name)) return AddLine(header, HTTP_ADDREQ_FLAG_ADD);
        if (!AddLine(header, HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE)) return false;
        return !header.value.empty() || AddLine(header, HTTP_ADDREQ_FLAG_ADD);
    }

    uint32_t SendOnce() {
        HINTERNET handle = request;
        if (const uint32_t error =
                Run([handle] { return HttpSendRequestA(handle, nullptr, 0, nullptr, 0) != FALSE; })) {
            return error;
        }
        DWORD size = sizeof status;
        status = 0;
        HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
        return 0;
    }

    // Location resolved against the URL it came from: "../b" on
    // http://h:1/a/x -> http://h:1/b.
    bool Resolve(const std::string& location, std::string& next) const {
        std::vector<char> buffer(url.size() + location.size() + 64);
        for (;;) {
            DWORD size = static_cast<DWORD>(buffer.size());
            if (InternetCombineUrlA(url.c_str(), location.c_str(), buffer.data(), &size, ICU_NO_ENCODE)) {
                next.assign(buffer.data(), size);
                return true;
            }
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
            buffer.resize(size + 1);
        }
    }

    // Sends, following redirects, until the final reply's headers are in.
    uint32_t Send() {
        for (int redirects = 0;; ++redirects) {
            if (const uint32_t code = SendOnce()) return code;
            std::string location, next;
            if (!IsRedirect(status) || !QueryText(HTTP_QUERY_LOCATION, location)) break;
            RequestPlace place;
            if (redirects == kMaxRedirects || !Resolve(location, next) || PlaceOf(next, place) != 0) {
                return ERROR_HTTP_REDIRECT_FAILED;
            }
            if (const uint32_t code = Open(place)) return code;
        }
        // A connection that ended, or was reset, before a status line: WinINet
        // reports a reply of status 0 then.
        if (status == 0) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        ReadAnnouncedLength();
        return 0;
    }

    // What the final reply's headers say of its body.
    void ReadAnnouncedLength() {
        std::string text;
        if (QueryText(HTTP_QUERY_TRANSFER_ENCODING, text) && ContainsNoCase(text, "chunked")) return;
        announced = QueryText(HTTP_QUERY_CONTENT_LENGTH, text) && ParseDecimal(text, 18, length);
    }

    // The bytes WinINet holds now, waiting for some if it holds none; 0 at
    // the end of the body.
    uint32_t QueryAvailable(DWORD& available) {
        Completion& state = *completion;
        HINTERNET handle = request;
        for (;;) {
            state.available = 0;
            bool pended = false;
            if (const uint32_t error = Run([handle, &state, &pended] {
                    if (InternetQueryDataAvailable(handle, &state.available, 0, 0)) return true;
                    pended = GetLastError() == ERROR_IO_PENDING;
                    return false;
                })) {
                return error;
            }
            // After a wait the count is asked again, now that the data is in.
            if (!pended) {
                available = state.available;
                return 0;
            }
        }
    }

    // The end of the body as WinINet sees it: a whole body, or one cut short
    // of its Content-Length.
    uint32_t End() {
        ended = true;
        const bool empty = status == 204 || status == 304 || verb == "HEAD";
        if (announced && !empty && received < length) endError = ERROR_INTERNET_CONNECTION_ABORTED;
        return endError;
    }

    uint32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead) {
        bytesRead = 0;
        if (cancelled) return ERROR_INTERNET_OPERATION_CANCELLED;
        if (ended) return endError;
        if (size == 0) return 0;
        DWORD available = 0;
        if (const uint32_t error = QueryAvailable(available)) return error;
        if (available == 0) return End();
        Completion& state = *completion;
        const DWORD wanted = std::min<DWORD>({available, size, static_cast<DWORD>(state.buffer.size())});
        HINTERNET handle = request;
        state.bytesRead = 0;
        if (const uint32_t error = Run([handle, &state, wanted] {
                return InternetReadFile(handle, state.buffer.data(), wanted, &state.bytesRead) != FALSE;
            })) {
            return error;
        }
        if (state.bytesRead == 0) return End();
        std::memcpy(buffer, state.buffer.data(), state.bytesRead);
        received += state.bytesRead;
        bytesRead = state.bytesRead;
        return 0;
    }
};

class WinInetReply : public IHttpReply {
public:
    explicit WinInetReply(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}

    uint32_t Status() const override { return transfer_->status; }

    bool Header(const std::string& name, std::string& value) const override {
        if (transfer_->cancelled || transfer_->request == nullptr) return false;
        std::string text;
        if (!transfer_->QueryCustom(name, text)) return false;
        value = TrimmedHeaderValue(text);
        return true;
    }

    bool ContentLength(uint64_t& length) const override {
        if (!transfer_->announced) return false;
        length = transfer_->length;
        return true;
    }

    uint32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead) override {
        return transfer_->Read(buffer, size, bytesRead);
    }

private:
    std::unique_ptr<Transfer> transfer_;
};

class WinInetTransport : public IHttpTransport {
public:
    uint32_t Send(const HttpRequest& request, const std::atomic<bool>* stop,
                  std::unique_ptr<IHttpReply>& reply) override {
        reply.reset();
        RequestPlace place;
        auto transfer = std::make_unique<Transfer>();
        if (const uint32_t code = PlaceOf(request.url, place)) return code;
        if (const uint32_t code = RequestHeaders(request, transfer->headers)) return code;
        if (request.method != "GET" && request.method != "HEAD") return ERROR_INTERNET_INVALID_OPERATION;
        if (stop != nullptr && *stop) return ERROR_INTERNET_OPERATION_CANCELLED;
        if (const uint32_t code = Root(request.agent, request.viaProxy, transfer->root)) return code;
        transfer->verb = request.method;
        transfer->stop = stop;
        if (const uint32_t code = transfer->Open(place)) return code;
        if (const uint32_t code = transfer->Send()) return code;
        reply = std::make_unique<WinInetReply>(std::move(transfer));
        return 0;
    }

private:
    // The root handle of agent and the way to the servers, opened once.
    uint32_t Root(const std::string& agent, bool viaProxy, std::shared_ptr<InternetHandle>& root) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::shared_ptr<InternetHandle>& kept = roots_[{agent, viaProxy}];
        if (!kept) {
            HINTERNET opened =
                InternetOpenA(agent.c_str(), viaProxy ? INTERNET_OPEN_TYPE_PRECONFIG : INTERNET_OPEN_TYPE_DIRECT,
                              nullptr, nullptr, INTERNET_FLAG_ASYNC);
            if (opened == nullptr) return ErrorOfWinInet();
            auto handle = std::make_shared<InternetHandle>(opened, nullptr);
            if (InternetSetStatusCallbackA(opened, &StatusCallback) == INTERNET_INVALID_STATUS_CALLBACK ||
                !SetTimeouts(opened)) {
                return ErrorOfWinInet();
            }
            kept = std::move(handle);
        }
        root = kept;
        return 0;
    }

    std::mutex mutex_;
    std::map<std::pair<std::string, bool>, std::shared_ptr<InternetHandle>> roots_;
};

}  // namespace

IHttpTransport& SystemTransport() {
    // Never destroyed: WinINet may report on its handles until the process ends.
    static WinInetTransport* transport = new WinInetTransport;
    return *transport;
}

std::unique_ptr<IHttpTransport> NewSystemTransport() { return std::make_unique<WinInetTransport>(); }

}  // namespace platform
