// Writing one item below the base folder: folders along its path, then the
// file, its data in 16 KiB pieces, its times.

#include "platform/clock.h"
#include "platform/file_system.h"
#include "zip/folder_path.h"
#include "zip/item_name.h"
#include "zip/item_times.h"
#include "zip/zip_reader_state.h"

namespace {

// The item's data into the file. The end flag comes with the read that
// delivers the last bytes, or with a read when none are left (an empty item).
ZipResult CopyData(unzFile file, unsigned char* buffer, platform::OutputFile& output) {
    for (;;) {
        const int count = unzReadCurrentFile(file, buffer, kCopyBufferSize);
        const bool end = unzeof(file) == 1;
        if (count < 0) return ZIP_ERR_INFLATE;
        if (count > 0 && !output.Write(buffer, static_cast<size_t>(count))) return ZIP_ERR_WRITE;
        if (end) return ZIP_OK;
        if (count == 0) return ZIP_ERR_INFLATE;  // the data stops before the item's end
    }
}

ZipResult CopyItem(ZipReader& reader, platform::OutputFile& output) {
    // A failed open shows as a failed first read.
    OpenedItem item(reader.archive.Get(), /*raw=*/false);
    if (!reader.copyBuffer) reader.copyBuffer = std::make_unique<unsigned char[]>(kCopyBufferSize);
    ZipResult result = reader.cachedFacts.encrypted
                           ? ZIP_ERR_PASSWORD
                           : CopyData(reader.archive.Get(), reader.copyBuffer.get(), output);
    if (!output.Close() && result == ZIP_OK) result = ZIP_ERR_WRITE;
    // Closing the item compares the CRC-32 of all its data with the directory's.
    if (item.Close() != UNZ_OK && result == ZIP_OK) result = ZIP_ERR_INFLATE;
    return result;
}

// Creation time has no form here; a time the archive did not give validly
// stays as the file was made.
void ApplyTimes(const std::string& path, const ZipEntry& record) {
    if (record.accessTime == 0 && record.writeTime == 0) return;
    const int64_t now = platform::CurrentTime();
    platform::SetFileTimes(path, record.accessTime ? FileTimeToUnixTime(record.accessTime) : now,
                           record.writeTime ? FileTimeToUnixTime(record.writeTime) : now);
}

}  // namespace

ZipResult WriteItem(ZipReader& reader, const ZipEntry& record, const std::string& name) {
    if (!StaysInsideRoot(name)) return ZIP_ERR_FILE;
    const std::string& base = reader.baseFolder;
    const std::string path = base + name;
    if (path.size() > kMaxPathLength) return ZIP_ERR_FILE;
    if (record.attributes & ZIP_ATTR_FOLDER) {
        EnsureFolderPath(base, name);  // no attributes, no times
        return ZIP_OK;
    }
    const size_t separator = name.find_last_of("\\/");
    EnsureFolderPath(base, separator == std::string::npos ? std::string() : name.substr(0, separator + 1));

    platform::OutputFile output;
    if (!output.Create(path, reader.cachedFacts.fileMode)) return ZIP_ERR_FILE;
    const ZipResult result = CopyItem(reader, output);
    if (result != ZIP_OK) {
        // A damaged file must not reach the install step as a good one.
        platform::DeleteFileAt(path);
        return result;
    }
    ApplyTimes(path, record);
    return ZIP_OK;
}
