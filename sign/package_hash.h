#pragma once
// BLAKE2b-512 of a package, fed piece by piece while the package is written,
// so that the file is never read a second time to be checked; and BLAKE2b-256
// of an item's data, which the release manifest lists.

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

// BLAKE2b with a digest of Bytes bytes (unkeyed), fed piece by piece.
template <size_t Bytes>
class Blake2b {
public:
    using Digest = std::array<uint8_t, Bytes>;

    Blake2b() {
        // Safe to call again and from any thread; picks the fastest code for this CPU.
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
        crypto_generichash_init(&state_, nullptr, 0, Bytes);
    }
    Blake2b(const Blake2b&) = delete;
    Blake2b& operator=(const Blake2b&) = delete;

    void Add(const void* data, size_t size) {
        crypto_generichash_update(&state_, static_cast<const unsigned char*>(data), size);
    }
    // The digest of everything added; call once, after the last Add.
    Digest Final() {
        Digest digest{};
        crypto_generichash_final(&state_, digest.data(), digest.size());
        return digest;
    }

private:
    crypto_generichash_state state_;
};

using PackageDigest = Blake2b<64>::Digest;

class PackageHash : public Blake2b<64> {
public:
    // Marks the file as not holding all the bytes added: it can no longer match.
    void MarkIncomplete() { complete_ = false; }
    bool Complete() const { return complete_; }

private:
    bool complete_ = true;
};

using ItemHash = Blake2b<32>;
using ItemDigest = ItemHash::Digest;
