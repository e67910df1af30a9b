/*
 * Sums the sizes stated in the archive's directory, unpacking nothing.
 */
#include "steps/package_size.h"

#include "zip/zip_reader.h"

bool PackageSize(const std::string& archivePath, uint64_t& size) {
    ZipHandlePtr zip(OpenZip(archivePath));
    if (!zip) return false;
    ZipEntry entry;
    // Index -1 asks about the archive itself; the entry's index then holds the item count.
    GetZipItem(zip.get(), -1, entry);
    const int32_t count = entry.index;
    size = 0;
    for (int32_t index = 0; index < count; ++index) {
        if (GetZipItem(zip.get(), index, entry) != ZIP_OK) return false;
        size += entry.uncompressedSize;
    }
    return true;
}
