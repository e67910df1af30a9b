// The HTTP layer's handles on WinINet itself. Root handles are asynchronous
// (http_wininet_async.h), so that a stop reaches every wait; redirects are
// followed here, to http and https only; the reply's body is counted
// against its Content-Length, since WinINet ends a cut reply as if it were
// whole.

// http.h names its codes and flags as WinINet does: it comes before
// WinINet's headers, whose macros of the same names and values then stand
// for them below.
#include "platform/http.h"
#include "platform/http_internal.h"
#include "platform/http_text.h"

#include "platform/http_wininet_async.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace platform {
namespace {

thread_local uint32_t lastError = 0;

}  // namespace

bool FailWith(uint32_t code) {
    lastError = code;
    return false;
}

uint32_t LastError() { return lastError; }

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

namespace {

constexpr DWORD kTimeoutMs = 60 * 1000;     // connect, and each send and receive
constexpr int kMaxRedirects = 10;
constexpr size_t kReadBufferSize = 64 * 1024;  // the most one Read hands over

// Every request: always from the server, nothing cached, no cookies, no
// dialog, and redirects left to Send, which follows them to http and https
// only. The caller's flags add only SECURE: no flag that waives a
// certificate check reaches WinINet.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI |
                                INTERNET_FLAG_NO_AUTO_REDIRECT;

bool IsRedirect(DWORD status) {
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 ||
           status == 308;
}

// WinINet's own failure, or a generic one where it left none.
DWORD ErrorOfWinInet() {
    const DWORD error = GetLastError();
    return error != 0 ? error : ERROR_INTERNET_INTERNAL_ERROR;
}

bool SetTimeouts(HINTERNET root) {
    DWORD timeout = kTimeoutMs;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                         INTERNET_OPTION_RECEIVE_TIMEOUT}) {
        if (!InternetSetOptionA(root, option, &timeout, sizeof timeout)) return false;
    }
    return true;
}

// "123" -> 123; false for anything but decimal digits.
bool ParseLength(const std::string& text, uint64_t& length) {
    if (text.empty() || text.size() > 18) return false;
    uint64_t value = 0;
    for (unsigned char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    length = value;
    return true;
}

// "v/a.php" -> "/v/a.php"; "?q" -> "/?q"
std::string AbsolutePath(const std::string& target) {
    return !target.empty() && target[0] == '/' ? target : "/" + target;
}

bool ContainsNoCase(const std::string& text, const char* word) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

}  // namespace

bool InternetSession::Open(const std::string& agent, uint32_t accessType) {
    open_ = false;
    handle_.reset();
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    HINTERNET root = InternetOpenA(agent.c_str(), accessType, nullptr, nullptr, INTERNET_FLAG_ASYNC);
    if (root == nullptr) return FailWith(ErrorOfWinInet());
    auto handle = std::make_shared<InternetHandle>(root, nullptr);
    if (InternetSetStatusCallbackA(root, &StatusCallback) == INTERNET_INVALID_STATUS_CALLBACK ||
        !SetTimeouts(root)) {
        return FailWith(ErrorOfWinInet());
    }
    agent_ = agent;
    direct_ = accessType == INTERNET_OPEN_TYPE_DIRECT;
    handle_ = std::move(handle);
    open_ = true;
    return true;
}

bool InternetConnection::Open(const InternetSession& session, const std::string& host, uint16_t port) {
    open_ = false;
    handle_.reset();
    if (!session.handle_) return FailWith(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (!IsValidHostName(host) || port == 0) return FailWith(ERROR_INTERNET_INVALID_URL);
    // For HTTP this only records the server: it returns at once, even on an
    // asynchronous root.
    HINTERNET connection = InternetConnectA(session.handle_->handle, host.c_str(), port, nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 0);
    if (connection == nullptr) return FailWith(ErrorOfWinInet());
    handle_ = std::make_shared<InternetHandle>(connection, session.handle_);
    agent_ = session.agent_;
    direct_ = session.direct_;
    host_ = host;
    port_ = port;
    open_ = true;
    return true;
}

struct HttpRequest::Transfer {
    // The request as opened, and the headers given to it, in order, for the
    // requests that redirects lead to.
    std::shared_ptr<InternetHandle> connection;
    bool secure = false;
    std::string url;  // where the request goes: scheme://host:port/target
    std::vector<std::pair<HeaderLine, uint32_t>> headers;
    const std::atomic<bool>* stop = nullptr;

    // The request handle and what WinINet writes for it.
    HINTERNET request = nullptr;
    std::shared_ptr<Completion> completion;

    // The final reply.
    bool sent = false;
    bool cancelled = false;
    DWORD status = 0;
    bool announced = false;  // a Content-Length, and no chunks
    uint64_t length = 0;
    uint64_t received = 0;
    bool ended = false;
    DWORD endError = 0;  // of an end that came too early, given again by later reads

    ~Transfer() { CloseRequest(); }

    bool Stopped() const { return stop != nullptr && stop->load(); }

    void CloseRequest() {
        if (request != nullptr) InternetCloseHandle(request);  // its completion goes with its last report
        request = nullptr;
    }

    // A stop: nothing of this request goes on, and WinINet may finish the
    // pending call whenever it likes.
    DWORD Cancel() {
        cancelled = true;
        CloseRequest();
        connection.reset();
        return ERROR_INTERNET_OPERATION_CANCELLED;
    }

    // A GET of path on connection, as a new request handle.
    bool OpenRequest(const std::string& path) {
        auto fresh = std::make_shared<Completion>(kReadBufferSize);
        const DWORD_PTR key = RegisterCompletion(fresh);
        HINTERNET opened = HttpOpenRequestA(connection->handle, "GET", WinInetTarget(path).c_str(), "HTTP/1.1",
                                            nullptr, nullptr, kRequestFlags | (secure ? INTERNET_FLAG_SECURE : 0),
                                            key);
        if (opened == nullptr) {
            const DWORD error = ErrorOfWinInet();
            ForgetCompletion(key);
            return FailWith(error);
        }
        request = opened;
        completion = std::move(fresh);
        return true;
    }

    // Runs one call that may pend: 0 once it has succeeded, else its error.
    template <class Call>
    DWORD Run(Call call) {
        if (cancelled || Stopped()) return Cancel();
        completion->Arm();
        if (call()) return 0;
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) return error != 0 ? error : ERROR_INTERNET_INTERNAL_ERROR;
        INTERNET_ASYNC_RESULT result{};
        if (!completion->Wait(stop, result)) return Cancel();
        if (result.dwResult != 0) return 0;
        return result.dwError != 0 ? result.dwError : ERROR_INTERNET_INTERNAL_ERROR;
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

    // WinINet adds with REPLACE alone and removes a header replaced by an
    // empty value; the layer's rules are those of http.h.
    bool AddHeader(const HeaderLine& header, uint32_t modifiers) {
        if (Carries(header.name)) {
            if (!(modifiers & HTTP_ADDREQ_FLAG_REPLACE)) return true;
            if (!AddLine(header, HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE)) return false;
            return !header.value.empty() || AddLine(header, HTTP_ADDREQ_FLAG_ADD);
        }
        return !(modifiers & HTTP_ADDREQ_FLAG_ADD) || AddLine(header, HTTP_ADDREQ_FLAG_ADD);
    }

    bool SendOnce() {
        HINTERNET handle = request;
        const DWORD error = Run([handle] { return HttpSendRequestA(handle, nullptr, 0, nullptr, 0) != FALSE; });
        if (error != 0) return FailWith(error);
        DWORD size = sizeof status;
        status = 0;
        HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
        return true;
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

    // The request that a redirect to next leads to, with the same headers.
    bool Follow(const std::string& next) {
        ParsedUrl parsed;
        if (!ParseUrl(next, parsed) ||
            (parsed.service != AFX_INET_SERVICE_HTTP && parsed.service != AFX_INET_SERVICE_HTTPS)) {
            return FailWith(ERROR_HTTP_REDIRECT_FAILED);
        }
        CloseRequest();
        HINTERNET opened = InternetConnectA(connection->parent->handle, parsed.host.c_str(), parsed.port, nullptr,
                                            nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        if (opened == nullptr) return FailWith(ErrorOfWinInet());
        connection = std::make_shared<InternetHandle>(opened, connection->parent);
        secure = parsed.service == AFX_INET_SERVICE_HTTPS;
        url = next;
        if (!OpenRequest(AbsolutePath(parsed.target))) return false;
        for (const auto& [header, modifiers] : headers) {
            if (!AddHeader(header, modifiers)) return FailWith(ErrorOfWinInet());
        }
        return true;
    }

    // What the final reply's headers say of its body.
    void ReadAnnouncedLength() {
        std::string text;
        if (QueryText(HTTP_QUERY_TRANSFER_ENCODING, text) && ContainsNoCase(text, "chunked")) return;
        announced = QueryText(HTTP_QUERY_CONTENT_LENGTH, text) && ParseLength(text, length);
    }

    // The bytes WinINet holds now, waiting for some if it holds none; 0 at
    // the end of the body.
    bool QueryAvailable(DWORD& available) {
        Completion& state = *completion;
        HINTERNET handle = request;
        for (;;) {
            state.available = 0;
            bool pended = false;
            const DWORD error = Run([handle, &state, &pended] {
                if (InternetQueryDataAvailable(handle, &state.available, 0, 0)) return true;
                pended = GetLastError() == ERROR_IO_PENDING;
                return false;
            });
            if (error != 0) return FailWith(error);
            // After a wait the count is asked again, now that the data is in.
            if (!pended) {
                available = state.available;
                return true;
            }
        }
    }

    // The end of the body as WinINet sees it: a whole body, or one cut short
    // of its Content-Length.
    bool End() {
        ended = true;
        const bool empty = status == 204 || status == 304;
        if (announced && !empty && received < length) endError = ERROR_INTERNET_CONNECTION_ABORTED;
        return endError == 0 || FailWith(endError);
    }
};

HttpRequest::HttpRequest() = default;
HttpRequest::~HttpRequest() = default;

void HttpRequest::Close() { transfer_.reset(); }

bool HttpRequest::Open(const InternetConnection& connection, const std::string& target, uint32_t flags) {
    Close();
    if (!connection.handle_) return FailWith(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    auto transfer = std::make_unique<Transfer>();
    transfer->connection = connection.handle_;
    transfer->secure = (flags & INTERNET_FLAG_SECURE) != 0;
    transfer->stop = stop_;
    const std::string path = AbsolutePath(target);
    transfer->url = std::string(transfer->secure ? "https://" : "http://") + connection.host_ + ":" +
                    std::to_string(connection.port_) + SafeRequestText(path);
    if (!transfer->OpenRequest(path)) return false;
    transfer_ = std::move(transfer);
    return true;
}

bool HttpRequest::AddHeaders(const std::string& headers, uint32_t modifiers) {
    if (!transfer_ || transfer_->sent) return FailWith(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    std::vector<HeaderLine> lines;
    if (!ParseHeaderBlock(headers, lines)) return FailWith(ERROR_HTTP_INVALID_HEADER);
    for (const HeaderLine& line : lines) {
        if (!transfer_->AddHeader(line, modifiers)) return FailWith(ErrorOfWinInet());
        transfer_->headers.emplace_back(line, modifiers);
    }
    return true;
}

bool HttpRequest::Send() {
    if (!transfer_ || transfer_->sent) return FailWith(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    Transfer& transfer = *transfer_;
    transfer.sent = true;
    for (int redirects = 0;; ++redirects) {
        if (!transfer.SendOnce()) return false;
        std::string location, next;
        if (!IsRedirect(transfer.status) || !transfer.QueryText(HTTP_QUERY_LOCATION, location)) break;
        if (redirects == kMaxRedirects || !transfer.Resolve(location, next)) {
            return FailWith(ERROR_HTTP_REDIRECT_FAILED);
        }
        if (!transfer.Follow(next)) return false;
    }
    // A connection that ended, or was reset, before a status line: WinINet
    // reports a reply of status 0 then.
    if (transfer.status == 0) return FailWith(ERROR_HTTP_INVALID_SERVER_RESPONSE);
    transfer.ReadAnnouncedLength();
    return true;
}

bool HttpRequest::QueryStatusCode(uint32_t& status) {
    status = 0;
    if (!transfer_ || !transfer_->sent || transfer_->status == 0) {
        return FailWith(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    status = transfer_->status;
    return true;
}

bool HttpRequest::ContentLength(uint64_t& length) const {
    if (!transfer_ || !transfer_->announced) return false;
    length = transfer_->length;
    return true;
}

bool HttpRequest::QueryHeader(const std::string& name, std::string& value) const {
    if (!transfer_ || !transfer_->sent || transfer_->cancelled || transfer_->request == nullptr ||
        transfer_->status == 0) {
        return false;
    }
    std::string text;
    if (!transfer_->QueryCustom(name, text)) return false;
    value = TrimmedHeaderValue(text);
    return true;
}

bool HttpRequest::Read(void* buffer, uint32_t size, uint32_t& bytesRead) {
    bytesRead = 0;
    if (!transfer_ || !transfer_->sent) return FailWith(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    Transfer& transfer = *transfer_;
    if (transfer.cancelled) return FailWith(ERROR_INTERNET_OPERATION_CANCELLED);
    if (transfer.ended) return transfer.endError == 0 || FailWith(transfer.endError);
    if (size == 0) return true;
    DWORD available = 0;
    if (!transfer.QueryAvailable(available)) return false;
    if (available == 0) return transfer.End();
    Completion& state = *transfer.completion;
    const DWORD wanted = std::min<DWORD>({available, size, static_cast<DWORD>(state.buffer.size())});
    HINTERNET handle = transfer.request;
    state.bytesRead = 0;
    const DWORD error = transfer.Run([handle, &state, wanted] {
        return InternetReadFile(handle, state.buffer.data(), wanted, &state.bytesRead) != FALSE;
    });
    if (error != 0) return FailWith(error);
    if (state.bytesRead == 0) return transfer.End();
    std::memcpy(buffer, state.buffer.data(), state.bytesRead);
    transfer.received += state.bytesRead;
    bytesRead = state.bytesRead;
    return true;
}

}  // namespace platform
