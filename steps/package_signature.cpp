/*
 * Turns the job's PUBLIC_KEY into keys, then fetches a signature file and checks it against a
 * digest. ParseUpdateKeys has to succeed first, because FindSignature needs at least one key.
 * FindSignature does not call RefuseSigned itself: it returns a finding whose line holds the words
 * for the log. A stopped fetch also comes back with holds false, so a caller has to look at
 * stopped before it treats the finding as a refusal.
 */
#include "steps/package_signature.h"

#include "log/log_functions.h"
#include "res/window_texts.h"
#include "sign/verify_signature.h"
#include "steps/small_file_fetch.h"

namespace {

const char* const kFunction = LogFunctionName(LogFunction::DownloadPackage);
constexpr size_t kSignatureLimit = 16 * 1024;  // minisign's own comments are far shorter
constexpr size_t kShownKeyLimit = 80;

// The keys' ids as the log names them: "85237C5E7CBF5481" or "85237C5E7CBF5481, 22D311404FF29E7".
std::string KeyIds(const std::vector<MinisignPublicKey>& keys) {
    std::string ids;
    for (const MinisignPublicKey& key : keys) ids += (ids.empty() ? "" : ", ") + KeyIdText(key.keyId);
    return ids;
}

// Leaves holds and stopped false. An empty keyIds or signatureKeyId drops its part of the line, as
// when the keys or the signature file could not be parsed.
SignatureFinding Refusal(SignatureResult result, const std::string& detail, const std::string& keyIds,
                         const std::string& signatureKeyId = "") {
    SignatureFinding finding;
    finding.line = std::string(SignatureResultText(result)) + detail;
    if (!keyIds.empty()) finding.line += "; key " + keyIds;
    if (!signatureKeyId.empty()) finding.line += ", signature's key " + signatureKeyId;
    return finding;
}

// Of several keys, the one whose id the signature names; the first when none does.
const MinisignPublicKey& KeyFor(const std::vector<MinisignPublicKey>& keys, const MinisignSignature& signature) {
    for (const MinisignPublicKey& key : keys) {
        if (key.keyId == signature.keyId) return key;
    }
    // Needs a non-empty list, as front() of an empty vector is undefined.
    return keys.front();
}

}  // namespace

std::string OneLine(const std::string& text, size_t limit) {
    std::string line = text.substr(0, limit);
    for (char& c : line) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there, count
        // as below 0x20, and turn UTF-8 text into question marks.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return line;
}

void RefuseSigned(IStepHost& host, const std::string& line) {
    host.showError(res::WindowText(res::Text::SignatureNotVerified));
    host.Log().write(kFunction, __LINE__, LOG_ERROR, line.c_str());
}

bool ParseUpdateKeys(IStepHost& host, std::vector<MinisignPublicKey>& keys) {
    const std::string& publicKey = host.Job().publicKey;
    keys.clear();
    bool good = true;
    // Runs once per piece between commas, and once for a text without any; " A, B" gives "A" and
    // "B".
    for (size_t start = 0;;) {
        const size_t comma = publicKey.find(',', start);
        std::string line = publicKey.substr(start, comma == std::string::npos ? comma : comma - start);
        // For a piece of blanks only, find_first_not_of gives npos and erase empties it. The next
        // line then gets npos + 1, which wraps to 0, and erases from the start of an empty string
        // without harm.
        line.erase(0, line.find_first_not_of(" \t"));
        line.erase(line.find_last_not_of(" \t") + 1);
        MinisignPublicKey key;
        // One bad piece keeps good false for the rest of the loop, so later pieces are neither
        // parsed nor added.
        good = good && ParsePublicKey(line, key);
        if (good) keys.push_back(key);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The count is checked after the loop, so three well-formed keys are refused as well; keys is
    // then emptied, and a failed call leaves none of them behind.
    if (good && keys.size() <= kMostUpdateKeys) return true;
    keys.clear();
    const std::string shown = " (" + OneLine(publicKey, kShownKeyLimit) + ")";
    RefuseSigned(host, "signature refused : " + Refusal(SIGNATURE_BAD_KEY, shown, "").line);
    return false;
}

SignatureFinding FindSignature(IStepHost& host, const std::vector<MinisignPublicKey>& keys,
                               const std::string& signatureUrl, const PackageDigest& digest, bool complete) {
    const std::string ids = KeyIds(keys);
    std::string text, detail;
    switch (FetchSmallFile(host, kFunction, signatureUrl, kSignatureLimit, text, detail)) {
    case SmallFetch::Whole:
        break;
    case SmallFetch::Missing:
        return Refusal(SIGNATURE_MISSING, detail, ids);
    case SmallFetch::TooLarge:
        return Refusal(SIGNATURE_MALFORMED, detail, ids);
    // No line is set here, as a stop by the user is not a refusal.
    case SmallFetch::Stopped: {
        SignatureFinding stopped;
        stopped.stopped = true;
        return stopped;
    }
    }
    MinisignSignature signature;
    if (!ParseSignatureFile(text, signature)) return Refusal(SIGNATURE_MALFORMED, "", ids);
    const std::string signatureKeyId = KeyIdText(signature.keyId);
    // Bytes the file lost cannot be vouched for, whatever the signature says.
    const SignatureResult result =
        complete ? VerifySignature(KeyFor(keys, signature), signature, digest) : SIGNATURE_INCOMPLETE;
    // From here on the signature has been parsed, so the line can name its key next to the
    // expected ones.
    if (result != SIGNATURE_OK) return Refusal(result, "", ids, signatureKeyId);
    SignatureFinding finding;
    finding.holds = true;
    finding.trustedComment = signature.trustedComment;
    // Only the log line gets the comment with its control bytes replaced; finding.trustedComment
    // keeps it as parsed.
    finding.line = "key " + signatureKeyId + ", trusted comment: " + OneLine(signature.trustedComment);
    return finding;
}
