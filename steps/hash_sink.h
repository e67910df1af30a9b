#pragma once
// The package's hash beside the sink that keeps it: each piece goes on to
// that sink first and is hashed once it has taken it, so the hash is of the
// bytes kept and the package is never read a second time to be checked. A
// download that resumes goes on with the same hash over the new bytes only;
// one that starts again from byte 0 starts a new hash.

#include <memory>

#include "sign/package_hash.h"
#include "steps/download_sink.h"

class HashSink : public IDownloadSink {
public:
    explicit HashSink(IDownloadSink& next) : next_(next), hash_(std::make_unique<PackageHash>()) {}

    bool SetLength(uint64_t length) override { return next_.SetLength(length); }
    bool Add(const char* data, size_t size) override {
        if (!next_.Add(data, size)) return false;
        hash_->Add(data, size);
        return true;
    }

    PackageHash& Hash() { return *hash_; }
    // A hash of nothing yet, for a package kept again from byte 0.
    void Restart() { hash_ = std::make_unique<PackageHash>(); }

private:
    IDownloadSink& next_;
    std::unique_ptr<PackageHash> hash_;
};
