#pragma once
// Writing one item below a base folder: the same rules for the reader's
// UnzipItem and for every thread of the unpacking pool, each with its own
// way of moving the data.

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

// Writes the item under base + name (base ends in a separator): see UnzipItem.
ZipResult WriteItemBelow(const std::string& base, const ZipEntry& record, const ItemFacts& facts,
                         const std::string& name, ItemDataCopy& copy);
