/*
 * Both functions work on the arguments alone and keep no state. ItemFileMode takes the result of
 * ItemAttributes for the same entry, because its read-only bit picks the file mode wherever the
 * stored Unix mode is not used.
 */
#include "zip/item_attributes.h"

#include "zip/zip_reader.h"

namespace {

constexpr unsigned kHostUnix = 3;

bool StoresDosAttributes(unsigned host) { return host == 0 || host == 7 || host == 11 || host == 14; }

// For example 0x81A40000 gives 0x81A4, which is 0100644: a regular file with permissions 0644.
uint32_t UnixMode(uint32_t externalAttributes) { return externalAttributes >> 16; }

}  // namespace

uint32_t ItemAttributes(unsigned host, uint32_t externalAttributes) {
    bool readOnly, hidden, system, folder, archive;
    if (StoresDosAttributes(host)) {
        readOnly = externalAttributes & 0x01;
        hidden = externalAttributes & 0x02;
        system = externalAttributes & 0x04;
        folder = externalAttributes & 0x10;
        archive = externalAttributes & 0x20;
    } else {
        folder = UnixMode(externalAttributes) & kUnixFolder;
        // A mode of 0 lacks the owner-write bit too, so such an item counts as read-only and
        // ItemFileMode gives it 0444.
        readOnly = (UnixMode(externalAttributes) & kUnixOwnerWrite) == 0;
        hidden = false;
        system = false;
        archive = true;
    }
    return (folder ? ZIP_ATTR_FOLDER : 0) | (archive ? ZIP_ATTR_ARCHIVE : 0) |
           (hidden ? ZIP_ATTR_HIDDEN : 0) | (readOnly ? ZIP_ATTR_READONLY : 0) |
           (system ? ZIP_ATTR_SYSTEM : 0);
}

uint32_t ItemFileMode(unsigned host, uint32_t externalAttributes, uint32_t attributes) {
    const uint32_t mode = UnixMode(externalAttributes);
    const uint32_t type = mode & kUnixTypeBits;
    // Some writers leave the type out of a plain file's mode: 0600 alone.
    const bool plainFile = type == kUnixRegularFile || (type == 0 && (mode & kUnixPermissions) != 0);
    // On Unix 0104755 gives 0755; the same mode from another host goes by the read-only bit below
    // and gives 0644.
    if (host == kHostUnix && plainFile) return mode & kUnixPermissions;
    return (attributes & ZIP_ATTR_READONLY) ? kReadOnlyFileMode : kDefaultFileMode;
}
