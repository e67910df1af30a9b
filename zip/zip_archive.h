#pragma once
// minizip's view of one archive file and the number of its current item.
// minizip steps through the central directory forward only; going back means
// starting again at item 0. minizip reads the file through the reader's own
// ArchiveFile, which the items' data is read from as well.

#include <minizip/unzip.h>

#include <cstdint>
#include <string>

#include "zip/archive_file.h"

// minizip's stream over the archive file: where it reads next.
struct ArchiveStream {
    ArchiveFile* file = nullptr;
    uint64_t position = 0;
};

class ZipArchive {
public:
    ZipArchive() = default;
    ~ZipArchive() { Close(); }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // False when the file cannot be opened or minizip takes it for no archive.
    bool Open(const std::string& path);
    void Close();

    unzFile Get() const { return file_; }
    ArchiveFile& File() { return archiveFile_; }
    int32_t ItemCount() const;

    // Makes item index current: one step per item from the current one, or
    // from item 0 when index lies behind. False when a directory entry cannot
    // be read: the directory really ends there, whatever count the end record
    // claims, so every later move to that item or past it fails at once.
    bool MoveTo(int32_t index);

private:
    bool EndsAt(int32_t index);  // false, with the walk's end noted

    ArchiveFile archiveFile_;
    ArchiveStream stream_;
    unzFile file_ = nullptr;
    int32_t current_ = -1;  // -1: unknown
    int32_t end_ = INT32_MAX;  // the first item whose directory entry could not be read
};

// The current item opened in minizip, closed again on every path. It is
// opened raw, so that nothing is set up for inflating: the open tests the
// local header, and its data is read by the reader itself (ItemData).
class OpenedItem {
public:
    explicit OpenedItem(unzFile file);
    ~OpenedItem() { Close(); }
    OpenedItem(const OpenedItem&) = delete;
    OpenedItem& operator=(const OpenedItem&) = delete;

    bool IsOpen() const { return open_; }
    int Close();

private:
    unzFile file_;
    bool open_;
};
