#pragma once
// Where the download puts what arrives. A sink may pass the bytes on to
// another (a counter in front of the file, a hash beside it).

#include <cstddef>
#include <cstdint>

constexpr uint64_t kUnknownLength = UINT64_MAX;  // the server sent no length

class IDownloadSink {
public:
    virtual ~IDownloadSink() = default;
    // First, once the reply's headers are in: the body's announced length, or
    // kUnknownLength. False: the transfer does not start.
    virtual bool SetLength(uint64_t length) = 0;
    // Each piece of the body, in order. False: the transfer stops here.
    virtual bool Add(const char* data, size_t size) = 0;
};
