#pragma once
// minisign's checks of a prehashed signature, in the order minisign makes
// them, each failure with its text beside it.

#include <string>

#include "sign/minisign_format.h"
#include "sign/package_hash.h"

enum SignatureResult {
    SIGNATURE_OK,
    SIGNATURE_BAD_KEY,          // PUBLIC_KEY is not a minisign public key
    SIGNATURE_MISSING,          // no signature file came
    SIGNATURE_MALFORMED,        // the signature file is not minisign's
    SIGNATURE_INCOMPLETE,       // the package file could not be kept whole
    SIGNATURE_LEGACY,           // "Ed": over the file, not its hash
    SIGNATURE_OTHER_KEY,        // made by a key with another id
    SIGNATURE_MISMATCH,         // not a signature of this package
    SIGNATURE_COMMENT_MISMATCH, // the trusted comment or the signature changed
};

// One line for the log: SIGNATURE_OTHER_KEY -> "signed by another key".
const char* SignatureResultText(SignatureResult result);

// Checks the algorithm, the key id, the signature over the digest and the
// global signature over signature + trusted comment.
SignatureResult VerifySignature(const MinisignPublicKey& key, const MinisignSignature& signature,
                                const PackageDigest& digest);
