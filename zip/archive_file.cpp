#include "zip/archive_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Windows start on page boundaries, so that a read a little before a window
// (minizip searches for the end record backwards) often finds it loaded.
constexpr uint64_t kPageSize = 4096;

}  // namespace

void ArchiveFile::MakeWindows() {
    for (Window& window : windows_) {
        // Left unset: a page costs memory only once something is read into it.
        if (!window.bytes) window.bytes.reset(new unsigned char[kWindowSize]);
    }
}

bool ArchiveFile::Open(const std::string& path) {
    Close();
    if (!own_.Open(path)) return false;
    MakeWindows();
    return true;
}

bool ArchiveFile::OpenBeside(const ArchiveFile& first) {
    Close();
    if (!first.IsOpen()) return false;
    file_ = first.file_;
    MakeWindows();
    return true;
}

void ArchiveFile::Close() {
    own_.Close();
    file_ = &own_;
    for (Window& window : windows_) window.length = 0;
    failed_ = false;
}

ArchiveFile::Window* ArchiveFile::Find(uint64_t offset) {
    for (Window& window : windows_) {
        if (window.Holds(offset)) {
            window.lastUse = ++uses_;
            return &window;
        }
    }
    return nullptr;
}

// The window whose region a read continues (the nearest one starting below
// it) moves on; a read below both takes the one used least recently.
ArchiveFile::Window& ArchiveFile::Replaced(uint64_t offset) {
    Window* nearest = nullptr;
    for (Window& window : windows_) {
        if (window.length == 0) return window;
        if (window.start <= offset && (nearest == nullptr || window.start > nearest->start)) nearest = &window;
    }
    if (nearest != nullptr) return *nearest;
    return windows_[0].lastUse < windows_[1].lastUse ? windows_[0] : windows_[1];
}

// A read where no window is reads what it wants, at least a page: a local
// header costs a page, an item's data no more than the item holds. A run that
// goes on where its window ends (minizip's walk through the directory) reads
// twice as far each time, up to a whole window.
ArchiveFile::Window* ArchiveFile::Load(uint64_t offset, size_t wanted) {
    if (!file_->IsOpen() || offset >= file_->Size()) return nullptr;
    Window& window = Replaced(offset);
    const bool goesOn = window.length > 0 && offset == window.start + window.length;
    const uint64_t start = offset - offset % kPageSize;
    size_t bytes = std::max<size_t>(static_cast<size_t>(offset - start) + wanted, goesOn ? 2 * window.length : 0);
    bytes = std::min<size_t>((bytes + kPageSize - 1) / kPageSize * kPageSize, kWindowSize);
    window.start = start;
    const int64_t got = file_->ReadAt(window.start, window.bytes.get(), bytes);
    window.length = got > 0 ? static_cast<size_t>(got) : 0;
    if (got < 0) failed_ = true;
    if (!window.Holds(offset)) {
        window.length = 0;
        return nullptr;
    }
    window.lastUse = ++uses_;
    return &window;
}

const unsigned char* ArchiveFile::View(uint64_t offset, size_t size, size_t& available) {
    available = 0;
    Window* window = Find(offset);
    if (window == nullptr) window = Load(offset, size);
    if (window == nullptr) return nullptr;
    const size_t at = static_cast<size_t>(offset - window->start);
    available = std::min(size, window->length - at);
    return window->bytes.get() + at;
}

size_t ArchiveFile::Read(uint64_t offset, void* buffer, size_t size) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    // A piece as large as a window would only pass through it.
    if (size >= kWindowSize && Find(offset) == nullptr) {
        const int64_t got = file_->IsOpen() ? file_->ReadAt(offset, out, size) : -1;
        if (got < 0) failed_ = true;
        return got > 0 ? static_cast<size_t>(got) : 0;
    }
    size_t done = 0;
    while (done < size) {
        size_t available = 0;
        const unsigned char* bytes = View(offset + done, size - done, available);
        if (bytes == nullptr) break;
        std::memcpy(out + done, bytes, available);
        done += available;
    }
    return done;
}
