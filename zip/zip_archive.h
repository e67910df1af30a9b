#pragma once
// minizip's view of one archive file and the number of its current item.
// minizip steps through the central directory forward only; going back means
// starting again at item 0.

#include <minizip/unzip.h>

#include <cstdint>
#include <string>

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
    int32_t ItemCount() const;

    // Makes item index current: one step per item from the current one, or
    // from item 0 when index lies behind. False when a directory entry cannot
    // be read; the next move then starts again at item 0.
    bool MoveTo(int32_t index);

private:
    unzFile file_ = nullptr;
    int32_t current_ = -1;  // -1: unknown
};

// The current item's data opened in minizip, closed again on every path.
class OpenedItem {
public:
    // raw: the stored bytes without inflating (enough to test the local header).
    OpenedItem(unzFile file, bool raw);
    ~OpenedItem() { Close(); }
    OpenedItem(const OpenedItem&) = delete;
    OpenedItem& operator=(const OpenedItem&) = delete;

    bool IsOpen() const { return open_; }
    // UNZ_CRCERROR when all data was read and its CRC-32 differs from the directory's.
    int Close();

private:
    unzFile file_;
    bool open_;
};
