#include "steps/package_signature.h"

#include <atomic>
#include <memory>

#include "sign/verify_signature.h"
#include "steps/download_package.h"
#include "steps/retry_wait.h"

namespace {

constexpr char kFunction[] = "CVelmoraUpdaterDlg::DownloadPackage";
constexpr uint32_t kReadSize = 4096;
constexpr size_t kSignatureLimit = 16 * 1024;  // minisign's own comments are far shorter
constexpr size_t kShownKeyLimit = 80;

// What the check found, for its one log line.
struct Verdict {
    SignatureResult result = SIGNATURE_OK;
    std::string detail;          // e.g. " (HTTP status 404)"
    std::string signatureKeyId;  // empty until a signature file was read
    std::string trustedComment;
};

Verdict Refusal(SignatureResult result, const std::string& detail = "") {
    Verdict verdict;
    verdict.result = result;
    verdict.detail = detail;
    return verdict;
}

std::string NetworkError(uint32_t code) { return " (network error " + std::to_string(code) + ")"; }

// Control bytes would break the log's one line per event.
std::string OneLine(const std::string& text, size_t limit = std::string::npos) {
    std::string line = text.substr(0, limit);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return line;
}

// One try: the body of a 200 reply, as the download requests it; else the
// verdict why not, and what the try's failure was.
bool FetchSignatureOnce(IHttpClient& http, const std::string& url, const std::atomic<bool>& stop,
                        std::string& text, Verdict& verdict, TryFailure& failure) {
    std::unique_ptr<IHttpRequest> request;
    uint32_t status = 0;
    uint32_t code = OpenPackageUrl(http, url, "", stop, request);
    if (code == 0) code = request->QueryStatusCode(status);
    failure = TryFailure{code, status, "", false};
    if (code != 0) {
        verdict = Refusal(SIGNATURE_MISSING, NetworkError(code));
        return false;
    }
    if (status != 200) {
        request->QueryHeader("Retry-After", failure.retryAfter);
        verdict = Refusal(SIGNATURE_MISSING, " (HTTP status " + std::to_string(status) + ")");
        return false;
    }
    char buffer[kReadSize];
    uint32_t count = 0;
    while (text.size() <= kSignatureLimit) {
        if ((code = request->Read(buffer, kReadSize, count)) != 0) {
            failure.code = code;
            verdict = Refusal(SIGNATURE_MISSING, NetworkError(code));
            return false;
        }
        if (count == 0) return true;
        text.append(buffer, count);
    }
    failure.final = true;
    verdict = Refusal(SIGNATURE_MALFORMED, " (larger than " + std::to_string(kSignatureLimit) + " bytes)");
    return false;
}

// The signature file, tried again after a failure that can pass; a refusal
// (a status such as 404, a file too large) is final at once.
bool FetchSignature(IStepHost& host, const std::string& url, std::string& text, Verdict& verdict) {
    for (int retries = 0;; ++retries) {
        TryFailure failure;
        text.clear();
        if (FetchSignatureOnce(host.Http(), url, host.StopRequested(), text, verdict, failure)) return true;
        if (!MayRetry(host, retries, failure)) return false;
        if (!WaitToRetry(host, kFunction, retries + 1, failure, url)) return false;
    }
}

Verdict CheckSignature(IStepHost& host, const MinisignPublicKey& key, const std::string& signatureUrl,
                       PackageHash& hash) {
    Verdict verdict;
    std::string text;
    if (!FetchSignature(host, signatureUrl, text, verdict)) return verdict;
    MinisignSignature signature;
    if (!ParseSignatureFile(text, signature)) return Refusal(SIGNATURE_MALFORMED);
    verdict.signatureKeyId = KeyIdText(signature.keyId);
    verdict.trustedComment = signature.trustedComment;
    // Bytes the file lost cannot be vouched for, whatever the signature says.
    verdict.result = hash.Complete() ? VerifySignature(key, signature, hash.Final()) : SIGNATURE_INCOMPLETE;
    return verdict;
}

// "signature : key 85237C5E7CBF5481, trusted comment: app.sh 2.0", or
// "signature refused : signed by another key; key 85237C5E7CBF5481, signature's key 0123456789ABCDEF".
std::string LogLine(const Verdict& verdict, const std::string& keyId) {
    if (verdict.result == SIGNATURE_OK) {
        return "signature : key " + keyId + ", trusted comment: " + OneLine(verdict.trustedComment);
    }
    std::string line = "signature refused : " + std::string(SignatureResultText(verdict.result)) + verdict.detail;
    if (!keyId.empty()) line += "; key " + keyId;
    if (!verdict.signatureKeyId.empty()) line += ", signature's key " + verdict.signatureKeyId;
    return line;
}

void Refuse(IStepHost& host, const Verdict& verdict, const std::string& keyId) {
    host.showError(TEXT_SIGNATURE_NOT_VERIFIED);
    host.Log().write(kFunction, __LINE__, LOG_ERROR, LogLine(verdict, keyId).c_str());
}

}  // namespace

bool ParseUpdateKey(IStepHost& host, MinisignPublicKey& key) {
    const std::string& publicKey = host.Job().publicKey;
    if (ParsePublicKey(publicKey, key)) return true;
    Refuse(host, Refusal(SIGNATURE_BAD_KEY, " (" + OneLine(publicKey, kShownKeyLimit) + ")"), "");
    return false;
}

bool SignatureHolds(IStepHost& host, const MinisignPublicKey& key, const std::string& signatureUrl,
                    PackageHash& hash) {
    const Verdict verdict = CheckSignature(host, key, signatureUrl, hash);
    if (host.StopRequested()) return false;
    const std::string keyId = KeyIdText(key.keyId);
    if (verdict.result != SIGNATURE_OK) {
        Refuse(host, verdict, keyId);
        return false;
    }
    host.Log().write(kFunction, __LINE__, LOG_INFO, LogLine(verdict, keyId).c_str());
    return true;
}
