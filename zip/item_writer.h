#pragma once
// Writing one item below a base folder: the same rules for the reader's
// UnzipItem and for every thread of the unpacking pool, each with its own
// way of moving the data.

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "zip/zip_reader_state.h"

// How an item's data goes from the archive into its output file.
class ItemDataCopy {
public:
    virtual ~ItemDataCopy() = default;
    // The data at place into output: ZIP_OK when all the bytes the directory
    // states came, ZIP_ERR_INFLATE when the data cannot be read or inflated or
    // stops before its end, ZIP_ERR_WRITE when the file takes it not.
    virtual ZipResult Copy(const ItemDataPlace& place, platform::OutputFile& output) = 0;
    // After ZIP_OK: the CRC-32 of the data equals the directory's.
    virtual bool Matches() const = 0;
};

// Never more than the directory's size reaches the file, whatever the data
// would give: the unpack step's space check counts on it.
class ItemRoom {
public:
    explicit ItemRoom(const ItemDataPlace& place) : left_(place.uncompressedSize) {}
    // False when count bytes more would pass the stated size.
    bool Takes(int count) {
        if (static_cast<uint64_t>(count) > left_) return false;
        left_ -= static_cast<uint64_t>(count);
        return true;
    }

private:
    uint64_t left_;
};

// Writes the item under base + name (base ends in a separator): see UnzipItem.
ZipResult WriteItemBelow(const std::string& base, const ZipEntry& record, const ItemFacts& facts,
                         const std::string& name, ItemDataCopy& copy);
