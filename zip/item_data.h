#pragma once
// One item's uncompressed data, made from the archive file: stored bytes as
// they stand in the file, deflate data inflated ahead into a large buffer so
// that zlib works on long runs whatever size the caller's pieces have. The
// buffer and the inflate state are made for the first item that needs them
// and serve every later one, so memory stays the same however large the
// items are.
//
// Like minizip it delivers exactly the uncompressed size the directory
// states, takes at most the compressed size from the file, and keeps the
// CRC-32 of what it delivered.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zip/archive_file.h"

// Where an item's data lies and what it must come to, from its directory
// entry and local header.
struct ItemDataPlace {
    bool deflated = false;          // method 8; else stored (method 0)
    uint64_t offset = 0;            // of the data in the archive file, behind the local header
    uint64_t compressedSize = 0;    // as the directory states them
    uint64_t uncompressedSize = 0;
    uint32_t crc = 0;
};

class ItemData {
public:
    // Uncompressed bytes inflated ahead of the caller's reads.
    static constexpr size_t kInflateBufferSize = 256 * 1024;

    ItemData() = default;
    ~ItemData();
    ItemData(const ItemData&) = delete;
    ItemData& operator=(const ItemData&) = delete;

    // Starts on an item's data in file, which must outlive the reads.
    void Start(ArchiveFile& file, const ItemDataPlace& place);

    // Up to size bytes of the data into buffer: fewer (even none) only when
    // the item's end is reached or the data stops before it; -1 when the data
    // cannot be read or inflated, and from then on.
    int Read(unsigned char* buffer, size_t size);

    // All the bytes the directory states have been delivered.
    bool AtEnd() const { return delivered_ == place_.uncompressedSize; }

    // The CRC-32 of the bytes delivered equals the directory's.
    bool Matches() const { return crc_ == place_.crc; }

private:
    bool Produce();
    bool ProduceStored();
    bool Inflate();
    bool TakeInput();

    ArchiveFile* file_ = nullptr;
    ItemDataPlace place_;
    uint64_t inputOffset_ = 0;  // the next compressed byte in the file
    uint64_t inputLeft_ = 0;    // compressed bytes not yet taken
    uint64_t outputLeft_ = 0;   // uncompressed bytes not yet produced
    uint64_t delivered_ = 0;
    uint32_t crc_ = 0;
    const unsigned char* pending_ = nullptr;  // produced, not yet delivered
    size_t pendingSize_ = 0;
    bool failed_ = false;
    bool streamEnded_ = false;

    std::unique_ptr<unsigned char[]> inflated_;  // kInflateBufferSize
    z_stream stream_{};
    bool streamReady_ = false;  // inflateInit2 done
};
