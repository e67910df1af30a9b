/*
 * Puts handle checks, a one-record cache and result keeping around the directory walk and the item
 * writer. Each operation on a handle runs TestHandle first and leaves through Finish, which stores
 * the result. A lookup fills record, index and facts together, so UnzipItem right after GetZipItem
 * for the same index needs no second lookup.
 */
#include "zip/zip_reader.h"

#include "platform/path.h"
#include "zip/zip_reader_state.h"

// Defined here, where ZipReader is complete: the unique_ptr member cannot delete an incomplete
// type.
ZipHandle::ZipHandle() = default;
ZipHandle::~ZipHandle() = default;

namespace {

// Relative paths are taken from the process's current folder.
constexpr const char* kCurrentFolder = ".";

ZipResult Finish(ZipResult result) {
    lastUnzipResult = result;
    return result;
}

ZipResult TestHandle(const ZipHandle* handle) {
    if (handle == nullptr) return ZIP_ERR_ARGS;
    if (handle->mode != ZIP_MODE_READER) return ZIP_ERR_MODE;
    return handle->reader ? ZIP_OK : ZIP_ERR_ARGS;
}

std::string WithSeparator(const std::string& folder) {
    if (!folder.empty() && platform::IsSeparator(folder.back())) return folder;
    return platform::JoinPath(folder, "");
}

bool InRange(const ZipReader& reader, int32_t index) {
    // The count is only what the end record claims. With 65535 claimed for one real item, index 5
    // passes here and MoveTo then fails, giving ZIP_ERR_HEADER.
    return index >= 0 && index < reader.archive.ItemCount();
}

// Reads the current item, which is item index, and keeps its record.
ZipResult LookUpCurrentItem(ZipReader& reader, int32_t index, ZipEntry& entry) {
    // Filled locally first, so a failed read leaves both the cache and the caller's entry as they
    // were.
    ZipEntry record;
    ItemFacts facts;
    const ZipResult result = ReadCurrentItem(reader.archive.Get(), index, record, facts);
    if (result != ZIP_OK) return result;
    reader.cachedEntry = record;
    reader.cachedIndex = index;
    reader.cachedFacts = facts;
    entry = record;
    return ZIP_OK;
}

}  // namespace

ZipHandle* OpenZip(const std::string& path) {
    auto reader = std::make_unique<ZipReader>();
    reader->baseFolder = WithSeparator(kCurrentFolder);
    if (!reader->archive.Open(path)) {
        Finish(ZIP_ERR_FILE);
        return nullptr;
    }
    auto handle = std::make_unique<ZipHandle>();
    handle->mode = ZIP_MODE_READER;
    handle->reader = std::move(reader);
    Finish(ZIP_OK);
    return handle.release();
}

ZipResult SetZipBaseFolder(ZipHandle* handle, const std::string& path) {
    const ZipResult tested = TestHandle(handle);
    if (tested != ZIP_OK) return Finish(tested);
    handle->reader->baseFolder = WithSeparator(path);
    return Finish(ZIP_OK);
}

ZipResult GetZipItem(ZipHandle* handle, int32_t index, ZipEntry& entry) {
    const ZipResult tested = TestHandle(handle);
    if (tested != ZIP_OK) return Finish(tested);
    ZipReader& reader = *handle->reader;
    if (index == -1) {
        entry = ZipEntry{};
        entry.index = reader.archive.ItemCount();
        return Finish(ZIP_OK);
    }
    if (!InRange(reader, index)) return Finish(ZIP_ERR_ARGS);
    // A hit does not move the archive, so its current item may be another one afterwards.
    if (index == reader.cachedIndex) {
        entry = reader.cachedEntry;
        return Finish(ZIP_OK);
    }
    if (!reader.archive.MoveTo(index)) return Finish(ZIP_ERR_HEADER);
    return Finish(LookUpCurrentItem(reader, index, entry));
}

ZipResult UnzipItem(ZipHandle* handle, int32_t index, const std::string& name) {
    const ZipResult tested = TestHandle(handle);
    if (tested != ZIP_OK) return Finish(tested);
    ZipReader& reader = *handle->reader;
    if (!InRange(reader, index)) return Finish(ZIP_ERR_ARGS);
    // Done even for a cached record, as the cache says nothing about where the archive stands.
    if (!reader.archive.MoveTo(index)) return Finish(ZIP_ERR_HEADER);
    ZipEntry record = reader.cachedEntry;
    // Past this block the cache holds this item, which WriteItem relies on.
    if (index != reader.cachedIndex) {
        const ZipResult lookup = LookUpCurrentItem(reader, index, record);
        if (lookup != ZIP_OK) return Finish(lookup);  // nothing written for an unread record
    }
    return Finish(WriteItem(reader, record, name));
}

ZipResult CloseZip(ZipHandle* handle) {
    const ZipResult tested = TestHandle(handle);
    if (tested != ZIP_OK) return Finish(tested);
    handle->reader->archive.Close();
    delete handle;  // with the reader and its copy buffer
    return Finish(ZIP_OK);
}
