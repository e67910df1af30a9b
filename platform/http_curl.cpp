// The transport over libcurl: one easy handle per request, driven through a
// multi handle so that the caller pulls the body piece by piece; the
// transport's multi handles keep the connections between requests.
// Redirects are followed here, by http_rules.h, not by curl.

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/http_rules.h"

namespace platform {
namespace {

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

// curl's failures as network error codes: the one place they are mapped.
struct CurlFailure {
    CURLcode curl;
    uint32_t code;
};

constexpr CurlFailure kCurlFailures[] = {
    // Schemes are checked before curl sees the URL: this is a reply without a
    // status line (HTTP/0.9).
    {CURLE_UNSUPPORTED_PROTOCOL, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {CURLE_URL_MALFORMAT, ERROR_INTERNET_INVALID_URL},
    {CURLE_COULDNT_RESOLVE_PROXY, ERROR_INTERNET_NAME_NOT_RESOLVED},
    {CURLE_COULDNT_RESOLVE_HOST, ERROR_INTERNET_NAME_NOT_RESOLVED},
    {CURLE_COULDNT_CONNECT, ERROR_INTERNET_CANNOT_CONNECT},  // refused or unreachable
    {CURLE_OPERATION_TIMEDOUT, ERROR_INTERNET_TIMEOUT},
    {CURLE_WEIRD_SERVER_REPLY, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {CURLE_GOT_NOTHING, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {CURLE_PARTIAL_FILE, ERROR_INTERNET_CONNECTION_ABORTED},  // closed before Content-Length
    {CURLE_SEND_ERROR, ERROR_INTERNET_CONNECTION_ABORTED},    // ECONNRESET: reset, below
    {CURLE_RECV_ERROR, ERROR_INTERNET_CONNECTION_ABORTED},
    {CURLE_PEER_FAILED_VERIFICATION, ERROR_INTERNET_INVALID_CA},  // refined below
    {CURLE_ABORTED_BY_CALLBACK, ERROR_INTERNET_OPERATION_CANCELLED},  // the caller's stop flag
};

// OpenSSL's certificate verdicts (X509_V_ERR_*), by number: the layer does not
// depend on OpenSSL's headers, only on the values curl reports.
enum X509VerifyResult : long {
    // curl checks the host name before it records the chain's verdict, so a
    // name that does not match leaves its placeholder !X509_V_OK.
    X509_V_ERR_UNSPECIFIED = 1,
    X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT = 2,
    X509_V_ERR_CERT_NOT_YET_VALID = 9,
    X509_V_ERR_CERT_HAS_EXPIRED = 10,
    X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT = 18,
    X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN = 19,
    X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY = 20,
    X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE = 21,
    X509_V_ERR_HOSTNAME_MISMATCH = 62,
};

struct CertificateFailure {
    X509VerifyResult verdict;
    uint32_t code;
};

// Any other verdict counts as an untrusted chain.
constexpr CertificateFailure kCertificateFailures[] = {
    {X509_V_ERR_UNSPECIFIED, ERROR_INTERNET_SEC_CERT_CN_INVALID},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, ERROR_INTERNET_INVALID_CA},
    {X509_V_ERR_CERT_NOT_YET_VALID, ERROR_INTERNET_SEC_CERT_DATE_INVALID},
    {X509_V_ERR_CERT_HAS_EXPIRED, ERROR_INTERNET_SEC_CERT_DATE_INVALID},
    {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, ERROR_INTERNET_INVALID_CA},
    {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, ERROR_INTERNET_INVALID_CA},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, ERROR_INTERNET_INVALID_CA},
    {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, ERROR_INTERNET_INVALID_CA},
    {X509_V_ERR_HOSTNAME_MISMATCH, ERROR_INTERNET_SEC_CERT_CN_INVALID},
};

uint32_t CertificateCode(CURL* easy) {
    long verdict = -1;  // none known: an untrusted chain
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verdict);
    for (const CertificateFailure& row : kCertificateFailures) {
        if (row.verdict == verdict) return row.code;
    }
    return ERROR_INTERNET_INVALID_CA;
}

// A send or receive that failed because the peer reset the connection.
bool WasReset(CURL* easy) {
    long error = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &error);
    return error == ECONNRESET || error == EPIPE;
}

// The code for a transfer on easy that ended with failure (not CURLE_OK).
uint32_t CodeOf(CURL* easy, CURLcode failure) {
    if (failure == CURLE_PEER_FAILED_VERIFICATION) return CertificateCode(easy);
    if ((failure == CURLE_SEND_ERROR || failure == CURLE_RECV_ERROR) && WasReset(easy)) {
        return ERROR_INTERNET_CONNECTION_RESET;
    }
    for (const CurlFailure& row : kCurlFailures) {
        if (row.curl == failure) return row.code;
    }
    return ERROR_INTERNET_INTERNAL_ERROR;
}

// The transport's connections: each multi handle keeps those its transfers
// left open, and goes back to the pool when its reply is done with, for the
// next request to take. curl shares no connection cache between threads, so
// a multi handle serves one request at a time.
class MultiPool {
public:
    ~MultiPool() {
        for (CURLM* multi : idle_) curl_multi_cleanup(multi);
    }

    CURLM* Take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                CURLM* multi = idle_.back();
                idle_.pop_back();
                return multi;
            }
        }
        return curl_multi_init();
    }

    void Give(CURLM* multi) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (idle_.size() < kMostIdle) {
                idle_.push_back(multi);
                return;
            }
        }
        curl_multi_cleanup(multi);
    }

private:
    static constexpr size_t kMostIdle = 4;
    std::mutex mutex_;
    std::vector<CURLM*> idle_;
};

// One exchange on the wire: the request at one URL and its reply.
struct Transfer {
    Transfer(std::shared_ptr<MultiPool> connections, const std::atomic<bool>* stopFlag)
        : pool(std::move(connections)), stop(stopFlag) {}

    std::shared_ptr<MultiPool> pool;  // outlives the handles
    const std::atomic<bool>* stop;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    std::vector<HeaderLine> replyHeaders;  // of the reply whose headers are arriving: the final one's once headersDone
    bool headersDone = false;
    bool finished = false;
    CURLcode result = CURLE_OK;
    bool paused = false;
    std::vector<char> piece;  // body bytes received and not yet read
    // Index in piece of the first unread byte, never above piece.size(). Bytes before it are spent
    // and may be erased.
    size_t pieceRead = 0;

    ~Transfer() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) pool->Give(multi);
        curl_slist_free_all(headerList);
    }

    size_t Unread() const { return piece.size() - pieceRead; }

    uint32_t Start(const HttpRequest& request, const std::string& url, const std::vector<HeaderLine>& headers) {
        piece.reserve(kBodyBufferSize);
        easy = curl_easy_init();
        multi = pool->Take();
        if (!easy || !multi || !BuildHeaderList(headers) || Configure(request, url) != CURLE_OK ||
            curl_multi_add_handle(multi, easy) != CURLM_OK) {
            return ERROR_INTERNET_INTERNAL_ERROR;
        }
        return 0;
    }

    bool BuildHeaderList(const std::vector<HeaderLine>& headers) {
        bool accept = false;
        for (const HeaderLine& header : headers) {
            accept = accept || SameHeaderName(header.name, "Accept");
            // "Name;" is curl's way to send a header with an empty value.
            const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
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

    CURLcode Configure(const HttpRequest& request, const std::string& url) {
        CURLcode status = CURLE_OK;
        Set(status, CURLOPT_URL, url.c_str());
        Set(status, CURLOPT_PROTOCOLS_STR, "http,https");
        Set(status, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        Set(status, CURLOPT_PATH_AS_IS, 1L);  // the target goes as written
        if (request.method == "HEAD") Set(status, CURLOPT_NOBODY, 1L);
        Set(status, CURLOPT_USERAGENT, request.agent.c_str());
        Set(status, CURLOPT_HTTPHEADER, headerList);
        if (!request.viaProxy) Set(status, CURLOPT_PROXY, "");  // else http_proxy, https_proxy, no_proxy
        Set(status, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        Set(status, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        Set(status, CURLOPT_LOW_SPEED_LIMIT, 1L);
        Set(status, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
        Set(status, CURLOPT_BUFFERSIZE, static_cast<long>(kReceiveSize));
        Set(status, CURLOPT_SSL_VERIFYPEER, 1L);
        Set(status, CURLOPT_SSL_VERIFYHOST, 2L);
        Set(status, CURLOPT_NOSIGNAL, 1L);
        Set(status, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        Set(status, CURLOPT_HEADERDATA, this);
        Set(status, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        Set(status, CURLOPT_WRITEDATA, this);
        return status;
    }

    long Status() const {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        Transfer& transfer = *static_cast<Transfer*>(self);
        const size_t length = size * count;
        const std::string line(data, length);
        if (transfer.headersDone) return length;  // a trailer after the body
        if (line.size() >= 5 && SameHeaderName(line.substr(0, 5), "http/")) {
            transfer.replyHeaders.clear();
        } else if (line == "\r\n" || line == "\n") {
            const long status = transfer.Status();
            if (status < 100 || status >= 200) transfer.headersDone = true;  // past the interim ones
        } else {
            HeaderLine header;
            if (ParseReplyHeader(line, header)) transfer.replyHeaders.push_back(header);
        }
        return length;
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

    // Until the final reply's headers are in: 0, or why none came.
    uint32_t AwaitHeaders() {
        Drive([this] { return headersDone; });
        if (!headersDone && !(finished && result == CURLE_OK)) return CodeOf(easy, result);
        return Status() > 0 ? 0u : static_cast<uint32_t>(ERROR_HTTP_INVALID_SERVER_RESPONSE);
    }

    // Where a redirect leads, as curl resolves its Location; false when the reply is none.
    bool RedirectTarget(std::string& next) const {
        std::string location;
        if (!IsRedirect(static_cast<uint32_t>(Status())) || !FindHeader(replyHeaders, "Location", location)) {
            return false;
        }
        char* url = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &url);
        next = url != nullptr ? url : "";
        return true;
    }
};

class CurlReply : public IHttpReply {
public:
    explicit CurlReply(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}

    uint32_t Status() const override { return static_cast<uint32_t>(transfer_->Status()); }

    bool Header(const std::string& name, std::string& value) const override {
        return FindHeader(transfer_->replyHeaders, name, value);
    }

    bool ContentLength(uint64_t& length) const override {
        curl_off_t announced = -1;  // curl's "none"
        if (curl_easy_getinfo(transfer_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK ||
            announced < 0) {
            return false;
        }
        length = static_cast<uint64_t>(announced);
        return true;
    }

    uint32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead) override {
        bytesRead = 0;
        Transfer& transfer = *transfer_;
        if (transfer.Unread() == 0) {
            transfer.Resume();
            transfer.Drive([&transfer] { return transfer.Unread() > 0; });
        }
        const size_t count = std::min<size_t>({size, kMostReadSize, transfer.Unread()});
        if (count > 0) {
            std::memcpy(buffer, transfer.piece.data() + transfer.pieceRead, count);
            transfer.pieceRead += count;
            if (transfer.Unread() == 0) {
                transfer.piece.clear();
                transfer.pieceRead = 0;
            }
            bytesRead = static_cast<uint32_t>(count);
            return 0;
        }
        return transfer.result == CURLE_OK ? 0 : CodeOf(transfer.easy, transfer.result);
    }

private:
    std::unique_ptr<Transfer> transfer_;
};

class CurlTransport : public IHttpTransport {
public:
    CurlTransport() : ready_(CurlLibrary::Ready()), pool_(std::make_shared<MultiPool>()) {}

    uint32_t Send(const HttpRequest& request, const std::atomic<bool>* stop,
                  std::unique_ptr<IHttpReply>& reply) override {
        reply.reset();
        RequestPlace place;
        std::vector<HeaderLine> headers;
        if (const uint32_t code = PlaceOf(request.url, place)) return code;
        if (const uint32_t code = RequestHeaders(request, headers)) return code;
        if (request.method != "GET" && request.method != "HEAD") return ERROR_INTERNET_INVALID_OPERATION;
        if (!ready_) return ERROR_INTERNET_INTERNAL_ERROR;
        if (stop != nullptr && *stop) return ERROR_INTERNET_OPERATION_CANCELLED;
        for (int redirects = 0;; ++redirects) {
            auto transfer = std::make_unique<Transfer>(pool_, stop);
            if (const uint32_t code = transfer->Start(request, place.url, headers)) return code;
            if (const uint32_t code = transfer->AwaitHeaders()) return code;
            std::string next;
            if (!transfer->RedirectTarget(next)) {
                reply = std::make_unique<CurlReply>(std::move(transfer));
                return 0;
            }
            if (redirects == kMaxRedirects || PlaceOf(next, place) != 0) return ERROR_HTTP_REDIRECT_FAILED;
        }
    }

private:
    bool ready_;
    std::shared_ptr<MultiPool> pool_;
};

}  // namespace

IHttpTransport& SystemTransport() {
    static CurlTransport transport;
    return transport;
}

std::unique_ptr<IHttpTransport> NewSystemTransport() { return std::make_unique<CurlTransport>(); }

}  // namespace platform
