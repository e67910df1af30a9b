#pragma once
// minisign's public key line and signature file, read field by field in the
// order they are stored. Parsing checks the shape only; verify_signature.h
// checks what the bytes say.

#include <array>
#include <cstdint>
#include <string>

using KeyId = std::array<uint8_t, 8>;
using Ed25519PublicKey = std::array<uint8_t, 32>;
using Ed25519Signature = std::array<uint8_t, 64>;
using SignatureAlgorithm = std::array<uint8_t, 2>;

constexpr SignatureAlgorithm kPrehashedAlgorithm = {'E', 'D'};  // over BLAKE2b-512 of the file
constexpr SignatureAlgorithm kLegacyAlgorithm = {'E', 'd'};     // over the file itself

// The base64 line of minisign.pub: "Ed", the key id, the Ed25519 key.
struct MinisignPublicKey {
    KeyId keyId{};
    Ed25519PublicKey key{};
};

// The four lines of a .minisig file.
struct MinisignSignature {
    SignatureAlgorithm algorithm{};
    KeyId keyId{};
    Ed25519Signature signature{};
    std::string trustedComment;  // the text after "trusted comment: "
    Ed25519Signature globalSignature{};  // over signature + trustedComment
};

// False unless line is exactly the base64 of 42 bytes starting with "Ed".
bool ParsePublicKey(const std::string& line, MinisignPublicKey& key);

// False unless text is "untrusted comment: ...", the base64 of 74 bytes
// (algorithm "ED" or "Ed", key id, signature), "trusted comment: TEXT" and
// the base64 of 64 bytes, one a line, ended by LF or CR LF (the last line end
// may be missing).
bool ParseSignatureFile(const std::string& text, MinisignSignature& signature);

// The key id as minisign prints it in minisign.pub: the 8 bytes as one
// little-endian number in upper-case hex, without leading zeros, e.g.
// 85237C5E7CBF5481 or 22D311404FF29E7.
std::string KeyIdText(const KeyId& keyId);
