#pragma once
// Descriptors, whole writes, data copies and temporary files beside a
// target: what the POSIX file layer and its durable renames share.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

// Owns one file descriptor.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Closes now; false when the kernel reports a failed write-back.
    bool Reset() {
        const bool closed = fd_ < 0 || close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

private:
    int fd_;
};

// write() may stop early or be interrupted; a whole piece or failure.
inline bool WriteAll(int fd, const void* data, size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, next, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        next += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The rest of source (from its current offset) to target, by read and write.
inline bool CopyByReading(int source, int target) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = read(source, buffer.data(), buffer.size());
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!WriteAll(target, buffer.data(), static_cast<size_t>(got))) return false;
    }
}

// In-kernel copy where the file systems allow it, else by reading.
inline bool CopyData(int source, int target) {
    for (;;) {
        const ssize_t copied = copy_file_range(source, nullptr, target, nullptr, 1 << 30, 0);
        if (copied == 0) return true;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            return CopyByReading(source, target);  // both offsets stand where the kernel stopped
        }
        return false;
    }
}

// dir/name -> dir/.name.XXXXXX: beside the target, so the rename stays on one file system.
inline std::string TemporaryPattern(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    // Keep the name within NAME_MAX (255) with the dot and the suffix.
    const std::string name = target.substr(folder.size()).substr(0, 240);
    return folder + "." + name + ".XXXXXX";
}

// The new content under a temporary name, removed again unless kept.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target)
        : path_(TemporaryPattern(target)), fd_(mkostemp(path_.data(), O_CLOEXEC)) {
        if (!fd_.IsOpen()) path_.clear();
    }
    ~TemporaryFile() {
        fd_.Reset();
        if (!path_.empty()) unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return fd_.Get(); }
    bool IsOpen() const { return fd_.IsOpen(); }
    // Closes the file and gives it the target's name.
    bool RenameTo(const std::string& target) {
        if (!fd_.Reset() || rename(path_.c_str(), target.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

private:
    std::string path_;
    UniqueFd fd_;
};

// The name itself, not what it leads to: a trailing separator would make the
// kernel resolve a link (link/ is its target). a\b/ -> a/b, / stays /.
inline std::string NameItself(const std::string& path) {
    std::string name = ToSystemPath(path);
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

}  // namespace platform
