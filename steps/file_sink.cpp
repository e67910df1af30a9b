#include "steps/file_sink.h"

#include <utility>

#include "platform/file_system.h"
#include "platform/path.h"

namespace {

constexpr size_t kFileBufferSize = 256 * 1024;  // few large writes, whatever the piece size

}  // namespace

FileSink::FileSink(std::string destination) : destination_(std::move(destination)) {}

FileSink::~FileSink() = default;

bool FileSink::SetLength(uint64_t length) {
    if (file_.IsOpen()) return true;  // a resumed transfer: it goes on where the file ends
    // A package announced larger than the room left could only fill the disk.
    // No room read (0) may also be room unknown: the writes find out then.
    const uint64_t room = platform::FreeSpace(platform::FolderOf(destination_));
    if (length != kUnknownLength && room != 0 && length > room) return false;
    buffer_.reserve(kFileBufferSize);
    return Open();
}

bool FileSink::Open() {
    if (!file_.Create(destination_)) return false;
    made_ = true;
    return true;
}

bool FileSink::Flush() {
    if (!failed_ && !buffer_.empty() && !file_.Write(buffer_.data(), buffer_.size())) failed_ = true;
    buffer_.clear();
    return !failed_;
}

void FileSink::Restart() {
    if (!made_) return;
    buffer_.clear();
    if (!Open()) failed_ = true;  // the file keeps bytes of no use: KeepWhole removes it
}

bool FileSink::Add(const char* data, size_t size) {
    if (failed_) return false;
    if (buffer_.size() + size > kFileBufferSize && !Flush()) return false;
    if (size >= kFileBufferSize) {
        if (!file_.Write(data, size)) failed_ = true;
    } else {
        buffer_.insert(buffer_.end(), data, data + size);
    }
    return !failed_;
}

bool FileSink::KeepWhole() {
    if (file_.IsOpen()) {
        const bool flushed = Flush();
        if (!file_.Close() || !flushed) failed_ = true;
    }
    if (made_ && !failed_) return true;
    Remove();
    return false;
}

void FileSink::Remove() {
    buffer_.clear();
    file_.Close();
    if (made_) platform::DeleteFileAt(destination_);
    made_ = false;
}
