#pragma once
// The package's hash beside the sink that keeps it: each piece goes on to
// that sink first and is hashed once it has taken it, so the hash is of the
// bytes kept and the package is never read a second time to be checked.

#include "sign/package_hash.h"
#include "steps/download_sink.h"

class HashSink : public IDownloadSink {
public:
    HashSink(IDownloadSink& next, PackageHash& hash) : next_(next), hash_(hash) {}

    bool SetLength(uint64_t length) override { return next_.SetLength(length); }
    bool Add(const char* data, size_t size) override {
        if (!next_.Add(data, size)) return false;
        hash_.Add(data, size);
        return true;
    }

private:
    IDownloadSink& next_;
    PackageHash& hash_;
};
