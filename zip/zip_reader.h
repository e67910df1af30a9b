#pragma once
// Reading a zip archive and writing its items under a base folder.
//
// The unpacking step drives it in one fixed order: OpenZip, SetZipBaseFolder,
// GetZipItem(-1) for the item count, GetZipItem(i) and UnzipItem(i) for every
// item, CloseZip. Each handle operation returns a ZipResult and also stores it
// in lastUnzipResult. The four handle operations give ZIP_ERR_ARGS for no
// handle (or one without a reader) and ZIP_ERR_MODE for a handle that is not
// a reader, and then do nothing else. Failed allocations throw
// std::bad_alloc; every other failure is a code. Lookups are cheapest in
// rising order: the reader walks the archive's directory forward and keeps
// the last record it filled. The walk ends where the directory really does,
// whatever count the end record claims: items at or past that end fail at
// once with ZIP_ERR_HEADER.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zip/zip_result.h"

constexpr int32_t ZIP_MODE_READER = 1;  // the only kind of handle OpenZip makes

constexpr size_t ZIP_NAME_SIZE = 260;  // 259 bytes of name and the terminator

// Windows file attribute bits, as the record carries them.
constexpr uint32_t ZIP_ATTR_READONLY = 0x01;
constexpr uint32_t ZIP_ATTR_HIDDEN = 0x02;
constexpr uint32_t ZIP_ATTR_SYSTEM = 0x04;
constexpr uint32_t ZIP_ATTR_FOLDER = 0x10;
constexpr uint32_t ZIP_ATTR_ARCHIVE = 0x20;

// 100-nanosecond intervals since 1601-01-01 00:00 UTC; 0 when the archive
// gives no valid time (the written file then keeps the time it was made at).
using FILETIME = uint64_t;

struct ZipEntry {
    int32_t index = 0;              // the item's number; for the count query, the count
    char name[ZIP_NAME_SIZE] = {};  // stored name after SanitiseItemName; "\" or "/" separate
    uint32_t attributes = 0;        // ZIP_ATTR_* bits
    FILETIME accessTime = 0;
    FILETIME creationTime = 0;
    FILETIME writeTime = 0;
    uint32_t compressedSize = 0;    // as the central directory states them
    uint32_t uncompressedSize = 0;
};

struct ZipReader;  // the archive, the one-record cache, the copy buffer, the base folder

struct ZipHandle {
    int32_t mode = ZIP_MODE_READER;
    std::unique_ptr<ZipReader> reader;

    ZipHandle();
    ~ZipHandle();
    ZipHandle(const ZipHandle&) = delete;
    ZipHandle& operator=(const ZipHandle&) = delete;
};

// Opens the archive for reading; none (ZIP_ERR_FILE) when the file is missing
// or no archive. The base folder starts as the current folder.
ZipHandle* OpenZip(const std::string& path);

// Items are written below this folder from now on; a separator is appended
// when the text does not end in one. A folder too long to join any name to
// (259 characters) makes every later item fail with ZIP_ERR_FILE.
ZipResult SetZipBaseFolder(ZipHandle* handle, const std::string& path);

// index -1: entry.index = the item count, everything else cleared.
// index 0..count-1: the item's record (ZIP_ERR_HEADER when its directory
// entry or local header is rejected, ZIP_ERR_READ when its local extra field
// is cut short). On failure the entry keeps what it held.
ZipResult GetZipItem(ZipHandle* handle, int32_t index, ZipEntry& entry);

// Writes item index below the base folder under the relative name given
// (normally the name of its record): a folder item as folders, a file item as
// a file with its permission bits and times. A file whose data fails
// (ZIP_ERR_INFLATE, ZIP_ERR_WRITE, ZIP_ERR_PASSWORD) is removed again, so a
// damaged item never stands on disk as a good file. A name that would leave
// the base folder, or a path longer than 259 characters, is refused with
// ZIP_ERR_FILE.
ZipResult UnzipItem(ZipHandle* handle, int32_t index, const std::string& name);

// Closes the archive and frees the handle.
ZipResult CloseZip(ZipHandle* handle);

// For holders that must close the handle however they are left.
struct ZipHandleCloser {
    void operator()(ZipHandle* handle) const { CloseZip(handle); }
};
using ZipHandlePtr = std::unique_ptr<ZipHandle, ZipHandleCloser>;
