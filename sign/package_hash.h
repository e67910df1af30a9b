#pragma once
// BLAKE2b-512 of a package, fed piece by piece while the package is written,
// so that the file is never read a second time to be checked.

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>

using PackageDigest = std::array<uint8_t, 64>;

class PackageHash {
public:
    PackageHash();
    PackageHash(const PackageHash&) = delete;
    PackageHash& operator=(const PackageHash&) = delete;

    // Adds bytes that reached the file.
    void Add(const void* data, size_t size);
    // Marks the file as not holding all the bytes added: it can no longer match.
    void MarkIncomplete() { complete_ = false; }
    bool Complete() const { return complete_; }
    // The digest of everything added; call once, after the last Add.
    PackageDigest Final();

private:
    crypto_generichash_state state_;
    bool complete_ = true;
};
