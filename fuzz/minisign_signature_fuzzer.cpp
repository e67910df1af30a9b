// minisign's signature file as the server sends it and the key line as the
// settings hold it: any bytes parse or are refused, what parses holds
// together, and checking it never goes wrong.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sign/minisign_format.h"
#include "sign/verify_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    MinisignSignature signature;
    if (ParseSignatureFile(text, signature)) {
        if (signature.algorithm != kPrehashedAlgorithm && signature.algorithm != kLegacyAlgorithm) abort();
        if (signature.trustedComment.find('\n') != std::string::npos) abort();  // one line of the file
        if (text.find("trusted comment: " + signature.trustedComment) == std::string::npos) abort();
        MinisignPublicKey key;
        key.keyId = signature.keyId;
        if (VerifySignature(key, signature, PackageDigest{}) == SIGNATURE_OK) abort();  // a zero key signs nothing
    }
    MinisignPublicKey key;
    if (ParsePublicKey(text, key) && text.size() != 56) abort();
    return 0;
}
