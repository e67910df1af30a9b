#pragma once
// The archive file, opened once and read at offsets through two windows.
// minizip's many small reads alternate between the central directory and a
// local header, and an item's data follows its local header: each region
// keeps a window of its own, so most reads cost no system call and long
// runs arrive in large pieces. Other readers of the same file (the threads
// that unpack items side by side) open it beside the first: they read its
// descriptor at their own offsets (pread) through windows of their own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

class ArchiveFile {
public:
    // Bytes one window holds: large enough for long runs, small enough to
    // stay in the processor's cache beside the inflate buffers.
    static constexpr size_t kWindowSize = 128 * 1024;

    ArchiveFile() = default;
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Opens an existing file; the windows are made by the first open.
    bool Open(const std::string& path);
    // Reads the file that first has open, which must stay open as long.
    bool OpenBeside(const ArchiveFile& first);
    void Close();
    bool IsOpen() const { return file_->IsOpen(); }
    uint64_t Size() const { return file_->Size(); }

    // Copies up to size bytes from offset on; fewer only where the file ends
    // or a read fails (then Failed() tells).
    size_t Read(uint64_t offset, void* buffer, size_t size);

    // Up to size bytes at offset without copying, valid until the next Read
    // or View: available is at least 1 unless the file ends at offset or a
    // read fails, and then the result is null.
    const unsigned char* View(uint64_t offset, size_t size, size_t& available);

    bool Failed() const { return failed_; }

private:
    struct Window {
        std::unique_ptr<unsigned char[]> bytes;
        uint64_t start = 0;
        size_t length = 0;  // 0: holds nothing
        uint64_t lastUse = 0;
        bool Holds(uint64_t offset) const { return offset >= start && offset - start < length; }
    };

    Window* Find(uint64_t offset);
    Window* Load(uint64_t offset, size_t wanted);
    Window& Replaced(uint64_t offset);
    void MakeWindows();

    platform::InputFile own_;
    const platform::InputFile* file_ = &own_;  // own_, or the first reader's
    Window windows_[2];
    uint64_t uses_ = 0;
    bool failed_ = false;
};
