#include "sign/package_hash.h"

#include <stdexcept>

PackageHash::PackageHash() {
    // Safe to call again and from any thread; picks the fastest code for this CPU.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    crypto_generichash_init(&state_, nullptr, 0, PackageDigest().size());
}

void PackageHash::Add(const void* data, size_t size) {
    crypto_generichash_update(&state_, static_cast<const unsigned char*>(data), size);
}

PackageDigest PackageHash::Final() {
    PackageDigest digest{};
    crypto_generichash_final(&state_, digest.data(), digest.size());
    return digest;
}
