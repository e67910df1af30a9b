#pragma once
// Step 3 with a PUBLIC_KEY set: the package counts only with minisign's
// prehashed signature by one of its keys, fetched right after the package
// and checked before anything is unpacked; so does the release manifest
// (release_check.h), fetched before it. A refusal shows
// Text::SignatureNotVerified and logs one more line: which check failed,
// with the key ids.

#include <string>
#include <vector>

#include "sign/minisign_format.h"
#include "sign/package_hash.h"
#include "steps/step_host.h"

// PUBLIC_KEY may hold two keys, separated by a comma (the current one and
// the next, while the vendor rotates them); a signature by either holds.
constexpr size_t kMostUpdateKeys = 2;

// The job's PUBLIC_KEY as keys; false, refused, unless it is one or two
// minisign public keys.
bool ParseUpdateKeys(IStepHost& host, std::vector<MinisignPublicKey>& keys);

// What a signature file at a URL says of a digest.
struct SignatureFinding {
    bool holds = false;
    bool stopped = false;  // the user asked to stop meanwhile: nothing to report
    // "key 85237C5E7CBF5481, trusted comment: app.sh 2.0", or why it does not
    // hold: "signed by another key; key 85237C5E7CBF5481, signature's key 0123456789ABCDEF".
    std::string line;
    std::string trustedComment;
};

// Fetches signatureUrl as the package was fetched (PackageRequest), tried
// again as the package is after a failure that can pass, and checks it
// against keys and digest (which cannot match unless complete).
SignatureFinding FindSignature(IStepHost& host, const std::vector<MinisignPublicKey>& keys,
                               const std::string& signatureUrl, const PackageDigest& digest, bool complete);

// Shows Text::SignatureNotVerified and logs line at LOG_ERROR.
void RefuseSigned(IStepHost& host, const std::string& line);

// Control bytes would break the log's one line per event.
std::string OneLine(const std::string& text, size_t limit = std::string::npos);
