#pragma once
// What a reader handle owns. Only the zip reader's own files see it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zip/item_attributes.h"
#include "zip/item_data.h"
#include "zip/item_times.h"
#include "zip/zip_archive.h"
#include "zip/zip_reader.h"

// Item data moves from the archive to the output file in pieces of this size.
constexpr size_t kCopyBufferSize = 16384;

// What writing an item needs beyond its record.
struct ItemFacts {
    uint32_t fileMode = kDefaultFileMode;  // permission bits of the written file
    bool encrypted = false;                // general-purpose bit 0: no password is ever given
    ItemTimes times;                       // as the record has them, in the written file's unit
    // Learnt when the lookup tested the local header, so that writing the
    // item need not read that header again.
    ItemDataPlace data;
};

struct ZipReader {
    ZipArchive archive;                           // closed by CloseZip
    ZipEntry cachedEntry;                         // the last record filled for an index >= 0
    int32_t cachedIndex = -1;                     // its index; -1 when there is none
    ItemFacts cachedFacts;                        // of that same item
    std::unique_ptr<unsigned char[]> copyBuffer;  // kCopyBufferSize, made by the first file written
    ItemData itemData;                            // what fills copyBuffer, item after item
    std::string baseFolder;                       // always ends in "\" or "/"
};

// Reads the archive's current item (number index) into a record and its facts:
// ZIP_ERR_HEADER when its directory entry or local header is rejected,
// ZIP_ERR_READ when its local extra field is cut short.
ZipResult ReadCurrentItem(unzFile file, int32_t index, ZipEntry& entry, ItemFacts& facts);

// Writes the cached item under baseFolder + name; see UnzipItem.
ZipResult WriteItem(ZipReader& reader, const ZipEntry& record, const std::string& name);
