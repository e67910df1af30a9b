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
    if (file_) return true;  // a resumed transfer: it goes on where the file ends
    // A package announced larger than the room left could only fill the disk.
    // No room read (0) may also be room unknown: the writes find out then.
    const uint64_t room = platform::FreeSpace(platform::FolderOf(destination_));
    if (length != kUnknownLength && room != 0 && length > room) return false;
    buffer_.resize(kFileBufferSize);
    return Open();
}

bool FileSink::Open() {
    file_.reset(std::fopen(platform::ToSystemPath(destination_).c_str(), "wb"));
    if (!file_) return false;
    made_ = true;
    std::setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
    return true;
}

void FileSink::Restart() {
    if (!made_) return;
    file_.reset();
    if (!Open()) failed_ = true;  // the file keeps bytes of no use: KeepWhole removes it
}

bool FileSink::Add(const char* data, size_t size) {
    if (failed_ || std::fwrite(data, size, 1, file_.get()) != 1) failed_ = true;
    return !failed_;
}

bool FileSink::KeepWhole() {
    if (file_ && std::fclose(file_.release()) != 0) failed_ = true;
    if (made_ && !failed_) return true;
    Remove();
    return false;
}

void FileSink::Remove() {
    file_.reset();
    if (made_) platform::DeleteFileAt(destination_);
    made_ = false;
}
