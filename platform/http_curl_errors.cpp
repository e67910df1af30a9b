// The one place where curl's failures become WinINet error codes.

#include "platform/http_curl_errors.h"

#include <cerrno>

#include "platform/http.h"

namespace platform {
namespace {

struct CurlFailure {
    CURLcode curl;
    uint32_t code;
};

constexpr CurlFailure kCurlFailures[] = {
    // Schemes are checked before curl sees the URL: this is a reply without a
    // status line (HTTP/0.9), or a redirect to another scheme, below.
    {CURLE_UNSUPPORTED_PROTOCOL, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {CURLE_URL_MALFORMAT, ERROR_INTERNET_INVALID_URL},
    {CURLE_COULDNT_RESOLVE_PROXY, ERROR_INTERNET_NAME_NOT_RESOLVED},
    {CURLE_COULDNT_RESOLVE_HOST, ERROR_INTERNET_NAME_NOT_RESOLVED},
    {CURLE_COULDNT_CONNECT, ERROR_INTERNET_CANNOT_CONNECT},  // refused or unreachable
    {CURLE_OPERATION_TIMEDOUT, ERROR_INTERNET_TIMEOUT},
    {CURLE_WEIRD_SERVER_REPLY, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {CURLE_GOT_NOTHING, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {CURLE_TOO_MANY_REDIRECTS, ERROR_HTTP_REDIRECT_FAILED},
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

// A reply that redirects to a scheme other than http and https.
bool WasRedirected(CURL* easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status >= 300 && status < 400;
}

// A send or receive that failed because the peer reset the connection.
bool WasReset(CURL* easy) {
    long error = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &error);
    return error == ECONNRESET || error == EPIPE;
}

}  // namespace

uint32_t InternetCodeOf(CURL* easy, CURLcode failure) {
    if (failure == CURLE_PEER_FAILED_VERIFICATION) return CertificateCode(easy);
    if ((failure == CURLE_SEND_ERROR || failure == CURLE_RECV_ERROR) && WasReset(easy)) {
        return ERROR_INTERNET_CONNECTION_RESET;
    }
    if (failure == CURLE_UNSUPPORTED_PROTOCOL && WasRedirected(easy)) return ERROR_HTTP_REDIRECT_FAILED;
    for (const CurlFailure& row : kCurlFailures) {
        if (row.curl == failure) return row.code;
    }
    return ERROR_INTERNET_INTERNAL_ERROR;
}

}  // namespace platform
