// Writing one item below the base folder: the file (and the folders along its
// path where they are missing), its data in 16 KiB pieces, its times.

#include "platform/clock.h"
#include "platform/file_system.h"
#include "zip/folder_path.h"
#include "zip/item_name.h"
#include "zip/item_times.h"
#include "zip/zip_reader_state.h"

namespace {

// The item's data into the file. The end flag comes with the read that
// delivers the last bytes, or with a read when none are left (an empty item).
// Never more than the directory's size reaches the file, whatever the data
// would give: the unpack step's space check counts on it.
ZipResult CopyData(ItemData& data, unsigned char* buffer, uint64_t size, platform::OutputFile& output) {
    uint64_t room = size;
    for (;;) {
        const int count = data.Read(buffer, kCopyBufferSize);
        const bool end = data.AtEnd();
        if (count < 0) return ZIP_ERR_INFLATE;
        if (static_cast<uint64_t>(count) > room) return ZIP_ERR_INFLATE;  // longer than stated
        room -= static_cast<uint64_t>(count);
        if (count > 0 && !output.Write(buffer, static_cast<size_t>(count))) return ZIP_ERR_WRITE;
        if (end) return ZIP_OK;
        if (count == 0) return ZIP_ERR_INFLATE;  // the data stops before the item's end
    }
}

// Creation time has no form here; a time the archive did not give validly
// stays as the file was made.
void ApplyTimes(platform::OutputFile& output, const ZipEntry& record) {
    if (record.accessTime == 0 && record.writeTime == 0) return;
    const int64_t now = platform::CurrentTime();
    output.SetTimes(record.accessTime ? FileTimeToUnixTime(record.accessTime) : now,
                    record.writeTime ? FileTimeToUnixTime(record.writeTime) : now);
}

ZipResult CopyItem(ZipReader& reader, const ZipEntry& record, platform::OutputFile& output) {
    if (!reader.copyBuffer) reader.copyBuffer = std::make_unique<unsigned char[]>(kCopyBufferSize);
    ItemData& data = reader.itemData;
    const bool encrypted = reader.cachedFacts.encrypted;
    if (!encrypted) data.Start(reader.archive.File(), reader.cachedFacts.data);
    ZipResult result =
        encrypted ? ZIP_ERR_PASSWORD : CopyData(data, reader.copyBuffer.get(), record.uncompressedSize, output);
    // All the data came: its CRC-32 against the directory's.
    const bool intact = result != ZIP_OK || data.Matches();
    if (result == ZIP_OK && intact) ApplyTimes(output, record);
    if (!output.Close() && result == ZIP_OK) result = ZIP_ERR_WRITE;
    if (!intact && result == ZIP_OK) result = ZIP_ERR_INFLATE;
    return result;
}

// The file is tried first: where it can be made, every folder along its path
// is there already and making them would find them all; otherwise they are
// made and the file is tried again.
bool CreateOutputFile(const std::string& base, const std::string& name, mode_t mode,
                      platform::OutputFile& output) {
    const std::string path = base + name;
    if (output.Create(path, mode)) return true;
    const size_t separator = name.find_last_of("\\/");
    EnsureFolderPath(base, separator == std::string::npos ? std::string() : name.substr(0, separator + 1));
    return output.Create(path, mode);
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
    platform::OutputFile output;
    if (!CreateOutputFile(base, name, reader.cachedFacts.fileMode, output)) return ZIP_ERR_FILE;
    const ZipResult result = CopyItem(reader, record, output);
    if (result != ZIP_OK) {
        // A damaged file must not reach the install step as a good one.
        platform::DeleteFileAt(path);
        return result;
    }
    return ZIP_OK;
}
