// Writing one item below the base folder: the file (and the folders along its
// path where they are missing), its data, its times.

#include "zip/item_writer.h"

#include "platform/clock.h"
#include "platform/path.h"
#include "zip/folder_path.h"
#include "zip/item_name.h"
#include "zip/item_times.h"

namespace {

// The reader's own way: its data in 16 KiB pieces through one buffer, made
// by the first file written.
class PieceCopy : public ItemDataCopy {
public:
    explicit PieceCopy(ZipReader& reader) : reader_(reader) {}

    // The end flag comes with the read that delivers the last bytes, or with
    // a read when none are left (an empty item).
    ZipResult Copy(const ItemDataPlace& place, platform::OutputFile& output) override {
        if (!reader_.copyBuffer) reader_.copyBuffer = std::make_unique<unsigned char[]>(kCopyBufferSize);
        ItemData& data = reader_.itemData;
        data.Start(reader_.archive.File(), place);
        unsigned char* const buffer = reader_.copyBuffer.get();
        ItemRoom room(place);
        for (;;) {
            const int count = data.Read(buffer, kCopyBufferSize);
            const bool end = data.AtEnd();
            if (count < 0) return ZIP_ERR_INFLATE;
            if (!room.Takes(count)) return ZIP_ERR_INFLATE;  // longer than stated
            if (count > 0 && !output.Write(buffer, static_cast<size_t>(count))) return ZIP_ERR_WRITE;
            if (end) return ZIP_OK;
            if (count == 0) return ZIP_ERR_INFLATE;  // the data stops before the item's end
        }
    }

    bool Matches() const override { return reader_.itemData.Matches(); }

private:
    ZipReader& reader_;
};

// Creation time has no form here; a time the archive did not give validly
// stays as the file was made.
void ApplyTimes(platform::OutputFile& output, const ItemTimes& times) {
    if (!times.access && !times.write) return;
    const int64_t now = platform::CurrentTime();
    output.SetTimes(times.access.value_or(now), times.write.value_or(now));
}

ZipResult CopyItem(const ItemFacts& facts, ItemDataCopy& copy, platform::OutputFile& output) {
    ZipResult result = facts.encrypted ? ZIP_ERR_PASSWORD : copy.Copy(facts.data, output);
    // All the data came: its CRC-32 against the directory's.
    const bool intact = result != ZIP_OK || copy.Matches();
    if (result == ZIP_OK && intact) ApplyTimes(output, facts.times);
    if (!output.Close() && result == ZIP_OK) result = ZIP_ERR_WRITE;
    if (!intact && result == ZIP_OK) result = ZIP_ERR_INFLATE;
    return result;
}

// The file is tried first: where it can be made, every folder along its path
// is there already and making them would find them all; otherwise they are
// made and the file is tried again.
bool CreateOutputFile(const std::string& base, const std::string& name, uint32_t mode,
                      platform::OutputFile& output) {
    const std::string path = base + name;
    if (output.Create(path, mode)) return true;
    EnsureFolderPath(base, platform::FolderOf(name));
    return output.Create(path, mode);
}

}  // namespace

ZipResult WriteItemBelow(const std::string& base, const ZipEntry& record, const ItemFacts& facts,
                         const std::string& name, ItemDataCopy& copy) {
    if (!StaysInsideRoot(name)) return ZIP_ERR_FILE;
    const std::string path = base + name;
    if (!platform::FitsPathLimit(path)) return ZIP_ERR_FILE;
    if (record.attributes & ZIP_ATTR_FOLDER) {
        EnsureFolderPath(base, name);  // no attributes, no times
        return ZIP_OK;
    }
    platform::OutputFile output;
    if (!CreateOutputFile(base, name, facts.fileMode, output)) return ZIP_ERR_FILE;
    const ZipResult result = CopyItem(facts, copy, output);
    if (result != ZIP_OK) {
        // A damaged file must not reach the install step as a good one.
        platform::DeleteFileAt(path);
        return result;
    }
    return ZIP_OK;
}

ZipResult WriteItem(ZipReader& reader, const ZipEntry& record, const std::string& name) {
    PieceCopy copy(reader);
    return WriteItemBelow(reader.baseFolder, record, reader.cachedFacts, name, copy);
}
