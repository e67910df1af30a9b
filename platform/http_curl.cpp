// The HTTP layer's handles over libcurl: one easy handle per request, driven
// through a multi handle so that the caller pulls the body piece by piece.

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/http.h"
#include "platform/http_curl_errors.h"
#include "platform/http_text.h"
#include "platform/http_internal.h"

namespace platform {
namespace {

// Set by FailWith and not cleared by calls that succeed, so it tells something only right after a
// call has failed on the same thread.
thread_local uint32_t lastError = 0;

// Body bytes held between curl and the reader, and what curl reads from the
// socket at once: large enough that a fast transfer rarely pauses.
constexpr size_t kBodyBufferSize = 512 * 1024;
constexpr size_t kReceiveSize = 256 * 1024;

// curl_global_init once for the process, undone at its end.
class CurlLibrary {
public:
    // The function's static is built on the first call, once even if several threads arrive
    // together. A failed curl_global_init is remembered as well: later calls return the same false
    // and do not try again.
    static bool Ready() {
        static CurlLibrary library;
        return library.ready_;
    }
    ~CurlLibrary() {
        if (ready_) curl_global_cleanup();
    }

private:
    CurlLibrary() : ready_(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
    bool ready_;
};

// Only data is folded to lower case, so prefix must be given in lower case. The size check comes
// first because curl's header data is not null-terminated.
bool StartsWithNoCase(const char* data, size_t size, const char* prefix) {
    const size_t length = std::strlen(prefix);
    if (size < length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(data[i])) != prefix[i]) return false;
    }
    return true;
}

// Takes the characters as unsigned char because std::tolower is undefined for negative values.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

// Returns false in every case, so that a caller can record the code and fail in one statement.
bool FailWith(uint32_t code) {
    lastError = code;
    return false;
}

uint32_t LastError() { return lastError; }

// The state behind one HttpRequest, from Open to Close. Open fills the first group and AddHeaders
// may extend it; Start then creates the curl handles, and from there on Drive is what moves data,
// calling OnHeader and OnBody from inside curl on the caller's own thread.
struct HttpRequest::Transfer {
    // The request, as opened.
    std::string url;
    std::string agent;
    bool direct = false;
    std::vector<HeaderLine> headers;

    // The transfer, once sent.
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    bool sent = false;
    bool locationSeen = false;  // in the reply whose headers are arriving
    std::vector<HeaderLine> replyHeaders;  // of that reply: the final one's once headersDone
    bool headersDone = false;   // of the final reply
    bool finished = false;
    CURLcode result = CURLE_OK;
    // OnBody has turned a chunk away and curl is holding it; nothing more of the body arrives
    // until Resume.
    bool paused = false;
    const std::atomic<bool>* stop = nullptr;
    std::vector<char> piece;  // body bytes received and not yet read
    // Index in piece of the first unread byte, never above piece.size(). Bytes before it are spent
    // and may be erased.
    size_t pieceRead = 0;

    // The easy handle leaves the multi handle before either is cleaned up. The header list goes
    // last, because curl keeps only a pointer to it and the easy handle must not outlive it.
    ~Transfer() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(headerList);
    }

    size_t Unread() const { return piece.size() - pieceRead; }

    // Looks for the first header of the same name. If there is one, REPLACE overwrites its value
    // and ADD alone leaves it as it was; if there is none, ADD appends and REPLACE alone does
    // nothing.
    void AddHeader(const HeaderLine& header, uint32_t modifiers) {
        for (HeaderLine& existing : headers) {
            if (!SameName(existing.name, header.name)) continue;
            if (modifiers & HTTP_ADDREQ_FLAG_REPLACE) existing.value = header.value;
            return;
        }
        if (modifiers & HTTP_ADDREQ_FLAG_ADD) headers.push_back(header);
    }

    bool Start() {
        // Set before anything can fail: a request gets one attempt, and a second Send or a late
        // AddHeaders is refused.
        sent = true;
        // The capacity reserved here is the limit OnBody measures against, so the buffer must not
        // be shrunk or swapped while the transfer lives.
        piece.reserve(kBodyBufferSize);
        easy = curl_easy_init();
        multi = curl_multi_init();
        if (!easy || !multi || !BuildHeaderList() || Configure() != CURLE_OK ||
            curl_multi_add_handle(multi, easy) != CURLM_OK) {
            return FailWith(ERROR_INTERNET_INTERNAL_ERROR);
        }
        return true;
    }

    // With a single header X-A of empty value the list becomes "X-A;" and "Accept:". The second
    // line has no value, which tells curl to leave its own Accept header out.
    bool BuildHeaderList() {
        bool accept = false;
        for (const HeaderLine& header : headers) {
            accept = accept || SameName(header.name, "Accept");
            // "Name;" is curl's way to send a header with an empty value.
            const std::string line = header.value.empty() ? header.name + ";"
                                                          : header.name + ": " + header.value;
            if (!Append(line.c_str())) return false;
        }
        // curl's default "Accept: */*" is not ours to send.
        return accept || Append("Accept:");
    }

    // On failure curl_slist_append returns null and leaves the old list intact, so headerList is
    // kept for the destructor to free.
    bool Append(const char* line) {
        curl_slist* list = curl_slist_append(headerList, line);
        if (list) headerList = list;
        return list != nullptr;
    }

    // The first error sticks and the options after it are skipped. curl_easy_setopt is variadic
    // and converts nothing, so T must be exactly the type curl expects: numbers have to be passed
    // as long, hence the L suffixes and casts.
    template <class T>
    void Set(CURLcode& status, CURLoption option, T value) {
        if (status == CURLE_OK) status = curl_easy_setopt(easy, option, value);
    }

    CURLcode Configure() {
        CURLcode status = CURLE_OK;
        Set(status, CURLOPT_URL, url.c_str());
        Set(status, CURLOPT_PROTOCOLS_STR, "http,https");
        Set(status, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        Set(status, CURLOPT_FOLLOWLOCATION, 1L);
        Set(status, CURLOPT_MAXREDIRS, 10L);
        Set(status, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        Set(status, CURLOPT_PATH_AS_IS, 1L);  // the target goes as written
        // A User-Agent among the request's own headers takes precedence over this one in curl.
        Set(status, CURLOPT_USERAGENT, agent.c_str());
        Set(status, CURLOPT_HTTPHEADER, headerList);
        if (direct) Set(status, CURLOPT_PROXY, "");  // else http_proxy, https_proxy, no_proxy
        // Otherwise a proxy's reply to CONNECT would pass through OnHeader, and its blank line
        // could be taken for the end of the final reply's headers.
        Set(status, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        Set(status, CURLOPT_CONNECTTIMEOUT, 60L);
        Set(status, CURLOPT_LOW_SPEED_LIMIT, 1L);
        Set(status, CURLOPT_LOW_SPEED_TIME, 60L);
        Set(status, CURLOPT_BUFFERSIZE, static_cast<long>(kReceiveSize));
        Set(status, CURLOPT_SSL_VERIFYPEER, 1L);
        Set(status, CURLOPT_SSL_VERIFYHOST, 2L);
        // Keeps curl from using signals for its timeouts, which would be unsuitable in a process
        // with several threads.
        Set(status, CURLOPT_NOSIGNAL, 1L);
        Set(status, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        // curl keeps this address, so a Transfer must not move. HttpRequest holds it by
        // unique_ptr, and moving that pointer leaves the object in place.
        Set(status, CURLOPT_HEADERDATA, this);
        Set(status, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        Set(status, CURLOPT_WRITEDATA, this);
        return status;
    }

    // curl calls this once per complete header line. A status line starts a new reply and discards
    // what the previous one left, a blank line closes the headers, and other lines are kept.
    // Returning anything but length would make curl abort the transfer.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        Transfer& transfer = *static_cast<Transfer*>(self);
        const size_t length = size * count;
        if (StartsWithNoCase(data, length, "http/")) {
            transfer.locationSeen = false;
            transfer.replyHeaders.clear();
        } else if (StartsWithNoCase(data, length, "\r\n") || StartsWithNoCase(data, length, "\n")) {
            transfer.OnHeadersEnd();
        } else {
            if (StartsWithNoCase(data, length, "location:")) transfer.locationSeen = true;
            transfer.KeepHeader(std::string(data, length));
        }
        return length;
    }

    // "Name: value" of the reply whose headers are arriving; a trailer
    // after the body, or a line of another form, is not kept.
    void KeepHeader(const std::string& line) {
        const size_t colon = line.find(':');
        if (headersDone || colon == std::string::npos || colon == 0) return;
        replyHeaders.push_back({line.substr(0, colon), TrimmedHeaderValue(line.substr(colon + 1))});
    }

    // Decides whether the reply just ended is the final one. For a 302 with Location followed by a
    // 200, the first blank line leaves headersDone false, the next status line clears the 302's
    // headers, and the second blank line sets it. A 304 without Location counts as final at once.
    void OnHeadersEnd() {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        const bool interim = status >= 100 && status < 200;
        const bool followed = status >= 300 && status < 400 && locationSeen;
        if (!interim && !followed) headersDone = true;
    }

    // Keeps what curl delivers until the buffer is full; then curl holds the
    // rest until Read has made room, so memory stays flat however long the body.
    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        Transfer& transfer = *static_cast<Transfer*>(self);
        const size_t length = size * count;
        std::vector<char>& piece = transfer.piece;
        // Makes room by dropping spent bytes only when the chunk would not fit. With a capacity of
        // 524288, 500000 bytes held and 400000 of them read, a chunk of 30000 exceeds the 24288
        // free; after the erase 100000 remain and it fits.
        if (piece.capacity() - piece.size() < length && transfer.pieceRead > 0) {
            piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(transfer.pieceRead));
            transfer.pieceRead = 0;
        }
        if (piece.capacity() - piece.size() < length) {
            // Pausing could never help here, since even an empty buffer is too small. A count
            // other than length makes curl fail the transfer.
            if (length > piece.capacity()) return 0;  // larger than curl ever delivers
            transfer.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        piece.insert(piece.end(), data, data + length);
        transfer.headersDone = true;
        return length;
    }

    void Resume() {
        if (!paused) return;
        // Cleared before the call because curl_easy_pause may deliver the held data at once,
        // through OnBody, which can set paused again.
        paused = false;
        const CURLcode status = curl_easy_pause(easy, CURLPAUSE_CONT);
        if (status != CURLE_OK) Finish(status);
    }

    void Finish(CURLcode status) {
        finished = true;
        result = status;
    }

    bool Stopped() const { return stop != nullptr && stop->load(); }

    // Runs the transfer until ready() holds or the transfer has ended. With a
    // stop flag it looks at it at least every 100 ms.
    template <class Ready>
    void Drive(Ready ready) {
        const int waitMs = stop != nullptr ? 100 : 1000;
        while (!finished && !ready()) {
            if (Stopped()) return Finish(CURLE_ABORTED_BY_CALLBACK);
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) return Finish(CURLE_OUT_OF_MEMORY);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE) Finish(message->data.result);
            }
            // Checked again so that what curl_multi_perform has just brought is handed over
            // without first waiting in the poll.
            if (finished || ready()) return;
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
    }
};

bool InternetSession::Open(const std::string& agent, uint32_t accessType) {
    // A failed Open on a session that was open leaves it closed. InternetConnection::Open does the
    // same.
    open_ = false;
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    if (!CurlLibrary::Ready()) return FailWith(ERROR_INTERNET_INTERNAL_ERROR);
    agent_ = agent;
    direct_ = accessType == INTERNET_OPEN_TYPE_DIRECT;
    open_ = true;
    return true;
}

bool InternetConnection::Open(const InternetSession& session, const std::string& host, uint16_t port) {
    open_ = false;
    if (!session.open_) return FailWith(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    // HttpRequest::Open pastes the host into a URL as it stands, so it has to be checked here.
    if (!IsValidHostName(host) || port == 0) return FailWith(ERROR_INTERNET_INVALID_URL);
    // Copied, so the connection does not refer to the session afterwards.
    agent_ = session.agent_;
    direct_ = session.direct_;
    host_ = host;
    port_ = port;
    open_ = true;
    return true;
}

HttpRequest::HttpRequest() = default;
HttpRequest::~HttpRequest() = default;

void HttpRequest::Close() { transfer_.reset(); }

bool HttpRequest::Open(const InternetConnection& connection, const std::string& target,
                       uint32_t flags) {
    Close();
    if (!connection.open_) return FailWith(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    // The target gets a leading slash if it lacks one: "a?b" becomes "/a?b" and an empty target
    // "/".
    const std::string path = !target.empty() && target[0] == '/' ? target : "/" + target;
    auto transfer = std::make_unique<Transfer>();
    transfer->url = std::string(flags & INTERNET_FLAG_SECURE ? "https://" : "http://") +
                    connection.host_ + ":" + std::to_string(connection.port_) +
                    SafeRequestText(path);
    transfer->agent = connection.agent_;
    transfer->direct = connection.direct_;
    // Taken over at this point, so a StopWhen after Open does not affect this transfer.
    transfer->stop = stop_;
    transfer_ = std::move(transfer);
    return true;
}

bool HttpRequest::AddHeaders(const std::string& headers, uint32_t modifiers) {
    if (!transfer_ || transfer_->sent) return FailWith(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    std::vector<HeaderLine> parsed;
    // The whole block is parsed before the first header is applied, so a malformed line leaves the
    // request unchanged.
    if (!ParseHeaderBlock(headers, parsed)) return FailWith(ERROR_HTTP_INVALID_HEADER);
    for (const HeaderLine& header : parsed) transfer_->AddHeader(header, modifiers);
    return true;
}

bool HttpRequest::Send() {
    if (!transfer_ || transfer_->sent) return FailWith(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    Transfer& transfer = *transfer_;
    if (!transfer.Start()) return false;
    transfer.Drive([&transfer] { return transfer.headersDone; });
    // True means a reply came, whatever its status code. If the transfer broke after the headers,
    // Send still succeeds and Read reports the error.
    if (transfer.headersDone || (transfer.finished && transfer.result == CURLE_OK)) return true;
    return FailWith(InternetCodeOf(transfer.easy, transfer.result));
}

bool HttpRequest::QueryStatusCode(uint32_t& status) {
    status = 0;
    if (!transfer_ || !transfer_->sent) return FailWith(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    long code = 0;
    curl_easy_getinfo(transfer_->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code <= 0) return FailWith(ERROR_INTERNET_INCORRECT_HANDLE_STATE);  // no reply yet
    status = static_cast<uint32_t>(code);
    return true;
}

// Like QueryHeader, returns false without setting the last error, and leaves the output untouched.
bool HttpRequest::ContentLength(uint64_t& length) const {
    curl_off_t announced = -1;  // curl's "none"
    if (!transfer_ || !transfer_->easy ||
        curl_easy_getinfo(transfer_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK ||
        announced < 0) {
        return false;
    }
    length = static_cast<uint64_t>(announced);
    return true;
}

bool HttpRequest::QueryHeader(const std::string& name, std::string& value) const {
    if (!transfer_ || !transfer_->headersDone) return false;
    // If the reply repeats a header, the first one is returned.
    for (const HeaderLine& header : transfer_->replyHeaders) {
        if (!SameName(header.name, name)) continue;
        value = header.value;
        return true;
    }
    return false;
}

bool HttpRequest::Read(void* buffer, uint32_t size, uint32_t& bytesRead) {
    bytesRead = 0;
    if (!transfer_ || !transfer_->sent) return FailWith(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    Transfer& transfer = *transfer_;
    // The network is touched only when nothing is buffered, so a short read does not mean the end.
    // With 300000 bytes buffered and a size of 65536, four calls return 65536 each and the fifth
    // 37856.
    if (transfer.Unread() == 0) {
        transfer.Resume();
        transfer.Drive([&transfer] { return transfer.Unread() > 0; });
    }
    const size_t count = std::min<size_t>(size, transfer.Unread());
    if (count > 0) {
        std::memcpy(buffer, transfer.piece.data() + transfer.pieceRead, count);
        transfer.pieceRead += count;
        if (transfer.Unread() == 0) {
            // clear keeps the capacity, and with it the limit OnBody relies on.
            transfer.piece.clear();
            transfer.pieceRead = 0;
        }
        bytesRead = static_cast<uint32_t>(count);
        return true;
    }
    // Reached only when no bytes were copied, so whatever arrived before a failure is handed out
    // before the error is reported.
    if (transfer.result == CURLE_OK) return true;
    return FailWith(InternetCodeOf(transfer.easy, transfer.result));
}

}  // namespace platform
