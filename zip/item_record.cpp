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
// general-purpose bit 3 defers them to a data descriptor. The open also tells
// where the item's data starts, behind the header's name and extra field.
ZipResult ReadLocalHeader(unzFile file, std::vector<unsigned char>& extra, uint64_t& dataOffset) {
    OpenedItem item(file);
    if (!item.IsOpen()) return ZIP_ERR_HEADER;
    dataOffset = unzGetCurrentFileZStreamPos64(file);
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
    uint64_t dataOffset = 0;
    const ZipResult local = ReadLocalHeader(file, extra, dataOffset);
    if (local != ZIP_OK) return local;

    const unsigned host = static_cast<unsigned>(info.version >> 8) & 0xFF;
    const uint32_t externalAttributes = static_cast<uint32_t>(info.external_fa);
    entry.index = index;
    const std::string name = SanitiseItemName(storedName);
    std::memcpy(entry.name, name.c_str(), name.size() + 1);  // never longer than the stored name
    entry.attributes = ItemAttributes(host, externalAttributes);
    entry.compressedSize = static_cast<uint32_t>(info.compressed_size);
    entry.uncompressedSize = static_cast<uint32_t>(info.uncompressed_size);
    const std::optional<int64_t> dosTime = DosTimeToUnixTime(static_cast<uint32_t>(info.dosDate));
    ItemTimes times{dosTime, dosTime, dosTime};
    ApplyExtendedTimestamp(extra.data(), extra.size(), times);
    entry.accessTime = FileTimeOf(times.access);
    entry.creationTime = FileTimeOf(times.creation);
    entry.writeTime = FileTimeOf(times.write);

    facts.fileMode = ItemFileMode(host, externalAttributes, entry.attributes);
    facts.times = times;
    facts.encrypted = (info.flag & 1) != 0;
    facts.data.deflated = info.compression_method == kMethodDeflate;
    facts.data.offset = dataOffset;
    facts.data.compressedSize = info.compressed_size;
    facts.data.uncompressedSize = info.uncompressed_size;
    facts.data.crc = static_cast<uint32_t>(info.crc);
    return ZIP_OK;
}
