/*
 * Turns the text of a minisign public key or signature file into fixed-size fields. Both parsers
 * decode a base64 line into a buffer of exactly the expected size, then move a cursor through it,
 * so the order of the Take calls is the stored layout. Fields go straight into the caller's
 * struct, which may be partly filled when ParseSignatureFile returns false.
 */
#include "sign/minisign_format.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr char kUntrustedPrefix[] = "untrusted comment: ";
constexpr char kTrustedPrefix[] = "trusted comment: ";

// Strict base64 (with padding) of exactly size bytes.
bool DecodeExactly(const std::string& text, uint8_t* out, size_t size) {
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return false;
    }
    // Given an end pointer, libsodium stops at the first foreign character and still reports
    // success, so the end is compared too; the length catches text that is too short.
    return length == size && end == text.data() + text.size();
}

template <size_t N>
void Take(const uint8_t*& from, std::array<uint8_t, N>& to) {
    std::memcpy(to.data(), from, N);
    from += N;
}

// The file's lines without their LF or CR LF: "a\r\nb" -> {a, b}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        // After a final LF start equals the size, so no empty last line is added.
        start = end + 1;
    }
    return lines;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

bool ParsePublicKey(const std::string& line, MinisignPublicKey& key) {
    uint8_t bytes[2 + 8 + 32];
    if (!DecodeExactly(line, bytes, sizeof bytes)) return false;
    if (bytes[0] != 'E' || bytes[1] != 'd') return false;
    const uint8_t* field = bytes + 2;
    Take(field, key.keyId);
    Take(field, key.key);
    return true;
}

bool ParseSignatureFile(const std::string& text, MinisignSignature& signature) {
    if (text.find('\0') != std::string::npos) return false;
    const std::vector<std::string> lines = Lines(text);
    if (lines.size() != 4 || !StartsWith(lines[0], kUntrustedPrefix) ||
        !StartsWith(lines[2], kTrustedPrefix)) {
        return false;
    }
    uint8_t bytes[2 + 8 + 64];
    if (!DecodeExactly(lines[1], bytes, sizeof bytes)) return false;
    const uint8_t* field = bytes;
    Take(field, signature.algorithm);
    Take(field, signature.keyId);
    Take(field, signature.signature);
    // The legacy algorithm still parses, so that VerifySignature can refuse it with a result of
    // its own.
    if (signature.algorithm != kPrehashedAlgorithm && signature.algorithm != kLegacyAlgorithm) {
        return false;
    }
    signature.trustedComment = lines[2].substr(std::strlen(kTrustedPrefix));
    return DecodeExactly(lines[3], signature.globalSignature.data(), signature.globalSignature.size());
}

std::string KeyIdText(const KeyId& keyId) {
    unsigned long long number = 0;
    // Goes from the last byte to the first, leaving keyId[0] lowest: 01 02 and six zero bytes
    // print as "201".
    for (size_t i = keyId.size(); i-- > 0;) number = number << 8 | keyId[i];
    char text[2 * sizeof(KeyId) + 1];
    std::snprintf(text, sizeof text, "%llX", number);
    return text;
}
