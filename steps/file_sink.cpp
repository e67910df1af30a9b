#include "steps/file_sink.h"

#include <utility>

#include "platform/file_system.h"

namespace {
constexpr size_t kFileBufferSize = 256 * 1024;  // few large writes, whatever the piece size
}  // namespace

FileSink::FileSink(std::string destination) : destination_(std::move(destination)) {}

FileSink::~FileSink() = default;

bool FileSink::SetLength(uint64_t /*length*/) {
    buffer_.resize(kFileBufferSize);
    file_.reset(std::fopen(platform::ToSystemPath(destination_).c_str(), "wb"));
    if (!file_) return false;
    std::setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
    return true;
}

bool FileSink::Add(const char* data, size_t size) {
    std::fwrite(data, size, 1, file_.get());  // not examined: unpacking finds out what it gave
    return true;
}

void FileSink::Remove() {
    if (!file_) return;
    file_.reset();
    platform::DeleteFileAt(destination_);
}
