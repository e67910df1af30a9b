/*
 * Checks a package digest against a parsed signature and key, and gives each result its log text.
 * VerifySignature returns at the first failed check, comparing the algorithm and key id before the
 * two Ed25519 verifications. It sees only the digest, so parsing and PackageHash::Complete must be
 * settled by the caller beforehand.
 */
#include "sign/verify_signature.h"

#include <sodium.h>

#include <vector>

namespace {

struct ResultText {
    SignatureResult result;
    const char* text;
};

// Looked up by value, so row order is free; a result without a row gets the fallback text.
constexpr ResultText kResultTexts[] = {
    {SIGNATURE_OK, "good signature"},
    {SIGNATURE_BAD_KEY, "PUBLIC_KEY is not a minisign public key"},
    {SIGNATURE_MISSING, "no signature file"},
    {SIGNATURE_MALFORMED, "the signature file is not a minisign signature"},
    {SIGNATURE_INCOMPLETE, "the package file was not written whole"},
    {SIGNATURE_LEGACY, "legacy signature (Ed); only prehashed signatures (ED) are accepted"},
    {SIGNATURE_OTHER_KEY, "signed by another key"},
    {SIGNATURE_MISMATCH, "the signature does not match the package"},
    {SIGNATURE_COMMENT_MISMATCH, "the global signature does not match the trusted comment"},
};

bool Ed25519Verifies(const Ed25519Signature& signature, const unsigned char* message, size_t size,
                     const Ed25519PublicKey& key) {
    return crypto_sign_verify_detached(signature.data(), message, size, key.data()) == 0;
}

}  // namespace

const char* SignatureResultText(SignatureResult result) {
    for (const ResultText& row : kResultTexts) {
        if (row.result == result) return row.text;
    }
    return "unknown signature result";
}

SignatureResult VerifySignature(const MinisignPublicKey& key, const MinisignSignature& signature,
                                const PackageDigest& digest) {
    // libsodium wants it before any check; it fails only without a random source.
    if (sodium_init() < 0) return SIGNATURE_MISMATCH;
    if (signature.algorithm != kPrehashedAlgorithm) return SIGNATURE_LEGACY;
    // The id is only a label and proves nothing, but it tells a different key from a changed
    // package.
    if (signature.keyId != key.keyId) return SIGNATURE_OTHER_KEY;
    if (!Ed25519Verifies(signature.signature, digest.data(), digest.size(), key.key)) {
        return SIGNATURE_MISMATCH;
    }
    // The 64 signature bytes, then the comment without its prefix or line end: a 10-byte comment
    // makes a 74-byte message.
    std::vector<unsigned char> globalMessage(signature.signature.begin(), signature.signature.end());
    globalMessage.insert(globalMessage.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    if (!Ed25519Verifies(signature.globalSignature, globalMessage.data(), globalMessage.size(), key.key)) {
        return SIGNATURE_COMMENT_MISMATCH;
    }
    return SIGNATURE_OK;
}
