#pragma once
// One item's uncompressed data, made from the archive file: stored bytes as
// they stand in the file, deflate data inflated straight into the caller's
// buffer. The inflate state is made for the first item that needs
// it and serves every later one, so memory stays the same however large the
// items are.
//
// Like minizip it delivers exactly the uncompressed size the directory
// states, never a byte more, takes at most the compressed size from the
// file, and keeps the CRC-32 of what it made.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zip/archive_file.h"
#include "zip/raw_inflate.h"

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
    // Uncompressed bytes made ahead of Read's callers; inflating is fastest on
    // long runs whatever size the caller's pieces have.
    static constexpr size_t kInflateBufferSize = 256 * 1024;

    ItemData();
    ~ItemData();
    ItemData(const ItemData&) = delete;
    ItemData& operator=(const ItemData&) = delete;

    // Starts on an item's data in file, which must outlive the reads.
    void Start(ArchiveFile& file, const ItemDataPlace& place);

    // Up to size bytes of the data into buffer: fewer (even none) only when
    // the item's end is reached or the data stops before it; -1 when the data
    // cannot be read or inflated, and from then on. Read goes through a buffer
    // of its own, made ahead in kInflateBufferSize runs; Fill makes the bytes
    // in the caller's buffer itself. An item is read with one of them only.
    int Read(unsigned char* buffer, size_t size);
    int Fill(unsigned char* buffer, size_t size);

    // All the bytes the directory states have been delivered.
    bool AtEnd() const { return delivered_ == place_.uncompressedSize; }

    // The CRC-32 of the bytes made equals the directory's.
    bool Matches() const { return crc_ == place_.crc; }

private:
    bool Produce(unsigned char* out, size_t size, size_t& made);
    bool CopyStored(unsigned char* out, size_t size, size_t& made);
    bool Inflate(unsigned char* out, size_t size, size_t& made);
    bool TakeInput();

    ArchiveFile* file_ = nullptr;
    ItemDataPlace place_;
    uint64_t inputOffset_ = 0;  // the next compressed byte in the file
    uint64_t inputLeft_ = 0;    // compressed bytes not yet taken
    uint64_t produced_ = 0;     // uncompressed bytes made, in the CRC-32
    uint64_t delivered_ = 0;    // of those, handed to the caller
    uint32_t crc_ = 0;
    const unsigned char* pending_ = nullptr;  // made by Read ahead, not yet delivered
    size_t pendingSize_ = 0;
    bool failed_ = false;

    std::unique_ptr<unsigned char[]> ahead_;  // kInflateBufferSize, for Read
    std::unique_ptr<RawInflate> inflate_;     // made by the first deflated item
};
