// An item's record: its directory entry, then its local header's extra field.

#include <cstring>
#include <vector>

#include "zip/item_attributes.h"
#include "zip/item_name.h"
#include "zip/item_times.h"
#include "zip/zip_reader_state.h"

namespace {

constexpr unsigned long kMethodStored = 0;
constexpr unsigned long kMethodDeflate = 8;

// minizip tests the local header against the directory entry when it opens
// the item: signature, method, name length, and CRC-32 and sizes unless
// general-purpose bit 3 defers them to a data descriptor.
ZipResult ReadLocalExtraField(unzFile file, std::vector<unsigned char>& extra) {
    OpenedItem item(file, /*raw=*/true);
    if (!item.IsOpen()) return ZIP_ERR_HEADER;
    const int size = unzGetLocalExtrafield(file, nullptr, 0);
    if (size < 0) return ZIP_ERR_READ;
    extra.resize(static_cast<size_t>(size));
    if (size > 0 && unzGetLocalExtrafield(file, extra.data(), static_cast<unsigned>(size)) < size) {
        return ZIP_ERR_READ;
    }
    return ZIP_OK;
}

}  // namespace

ZipResult ReadCurrentItem(unzFile file, int32_t index, ZipEntry& entry, ItemFacts& facts) {
    unz_file_info info{};
    char storedName[ZIP_NAME_SIZE] = {};
    if (unzGetCurrentFileInfo(file, &info, storedName, sizeof storedName, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
        return ZIP_ERR_HEADER;
    }
    // Refused rather than cut short: a shortened name could be another item's.
    if (info.size_filename >= ZIP_NAME_SIZE) return ZIP_ERR_HEADER;
    // This minizip would hand out bzip2 data (method 12) undecoded.
    if (info.compression_method != kMethodStored && info.compression_method != kMethodDeflate) {
        return ZIP_ERR_HEADER;
    }
    std::vector<unsigned char> extra;
    const ZipResult local = ReadLocalExtraField(file, extra);
    if (local != ZIP_OK) return local;

    const unsigned host = static_cast<unsigned>(info.version >> 8) & 0xFF;
    const uint32_t externalAttributes = static_cast<uint32_t>(info.external_fa);
    entry.index = index;
    const std::string name = SanitiseItemName(storedName);
    std::memcpy(entry.name, name.c_str(), name.size() + 1);  // never longer than the stored name
    entry.attributes = ItemAttributes(host, externalAttributes);
    entry.compressedSize = static_cast<uint32_t>(info.compressed_size);
    entry.uncompressedSize = static_cast<uint32_t>(info.uncompressed_size);
    const FILETIME dosTime = DosTimeToFileTime(static_cast<uint32_t>(info.dosDate));
    entry.accessTime = dosTime;
    entry.creationTime = dosTime;
    entry.writeTime = dosTime;
    ApplyExtendedTimestamp(extra.data(), extra.size(), entry);

    facts.fileMode = ItemFileMode(host, externalAttributes, entry.attributes);
    facts.encrypted = (info.flag & 1) != 0;
    return ZIP_OK;
}
