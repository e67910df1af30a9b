// The file layer on POSIX.

#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/posix_fd.h"

namespace platform {

std::string ToSystemPath(const std::string& path) {
    std::string system = path;
    std::replace(system.begin(), system.end(), '\\', '/');
    return system;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return lstat(ToSystemPath(path).c_str(), &info) == 0;
}

uint64_t FreeSpace(const std::string& path) {
    struct statvfs info {};
    // "" is the current folder, as the folder of a bare file name is.
    if (statvfs(path.empty() ? "." : ToSystemPath(path).c_str(), &info) != 0) return 0;
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

bool CreateFolder(const std::string& path) {
    return mkdir(ToSystemPath(path).c_str(), 0777) == 0;
}

bool IsSymbolicLink(const std::string& path) {
    struct stat info {};
    return lstat(NameItself(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The open directory stream; its descriptor is what entries are reached through.
struct FolderListing::Folder {
    explicit Folder(DIR* stream) : dir(stream) {}
    ~Folder() { closedir(dir); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int Fd() const { return dirfd(dir); }

    DIR* const dir;
};

namespace {

// The folder open as fd as a directory stream; nullptr (and fd closed) when none.
DIR* StreamOf(int fd) {
    if (fd < 0) return nullptr;
    DIR* const dir = fdopendir(fd);
    if (dir == nullptr) close(fd);
    return dir;
}

}  // namespace

FolderListing::FolderListing() = default;

FolderListing::~FolderListing() { Close(); }

bool FolderListing::Open(const std::string& folder) {
    Close();
    if (DIR* const dir = opendir(ToSystemPath(folder).c_str())) folder_ = std::make_unique<Folder>(dir);
    return folder_ != nullptr;
}

// O_NOFOLLOW refuses a link as the last name; O_DIRECTORY anything but a folder.
constexpr int kWalkedFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool FolderListing::OpenTree(const std::string& folder) {
    Close();
    if (DIR* const dir = StreamOf(open(NameItself(folder).c_str(), kWalkedFolder))) {
        folder_ = std::make_unique<Folder>(dir);
    }
    return folder_ != nullptr;
}

bool FolderListing::OpenSubFolder(const FolderListing& parent, const std::string& name) {
    Close();
    if (parent.folder_ == nullptr) return false;
    if (DIR* const dir = StreamOf(openat(parent.folder_->Fd(), name.c_str(), kWalkedFolder))) {
        folder_ = std::make_unique<Folder>(dir);
    }
    return folder_ != nullptr;
}

bool FolderListing::IsLinkEntry(const std::string& name) const {
    struct stat info {};
    return folder_ != nullptr && fstatat(folder_->Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(info.st_mode);
}

bool FolderListing::DeleteEntry(const std::string& name) const {
    return folder_ != nullptr && unlinkat(folder_->Fd(), name.c_str(), 0) == 0;
}

bool FolderListing::RemoveEmptyEntry(const std::string& name) const {
    return folder_ != nullptr && unlinkat(folder_->Fd(), name.c_str(), AT_REMOVEDIR) == 0;
}

bool FolderListing::Next(FolderEntry& entry) {
    if (folder_ == nullptr) return false;
    DIR* const dir = folder_->dir;
    const dirent* found = readdir(dir);
    if (found == nullptr) return false;
    entry.name = found->d_name;
    // The directory's own record tells the kind (a link is DT_LNK: never a
    // folder); only a file system that keeps none makes us examine the entry.
    entry.isFolder = found->d_type == DT_DIR;
    struct stat info {};
    if (found->d_type == DT_UNKNOWN && fstatat(dirfd(dir), found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.isFolder = S_ISDIR(info.st_mode);
    }
    return true;
}

void FolderListing::Close() { folder_.reset(); }

namespace {

// The open source file over target, as CopyFileOver tells.
bool CopyOpenFileOver(const UniqueFd& from, const std::string& target) {
    const std::string to = ToSystemPath(target);
    struct stat existing {};
    // Owner bits, not access(): root passes access() on a read-only file.
    if (lstat(to.c_str(), &existing) == 0 && (existing.st_mode & S_IWUSR) == 0) return false;

    struct stat info {};
    if (!from.IsOpen() || fstat(from.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

    TemporaryFile copy(to);
    if (!copy.IsOpen() || !CopyData(from.Get(), copy.Fd())) return false;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (fchmod(copy.Fd(), info.st_mode & 07777) != 0 || futimens(copy.Fd(), times) != 0) return false;
    return copy.RenameTo(to);
}

}  // namespace

bool CopyFileOver(const std::string& source, const std::string& target) {
    const UniqueFd from(open(ToSystemPath(source).c_str(), O_RDONLY | O_CLOEXEC));
    return CopyOpenFileOver(from, target);
}

bool CopyFileOver(const FolderListing& folder, const std::string& name, const std::string& target) {
    if (folder.folder_ == nullptr) return false;
    // O_NONBLOCK: a pipe planted in the tree fails the regular-file check
    // instead of waiting for a writer.
    const UniqueFd from(openat(folder.folder_->Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return CopyOpenFileOver(from, target);
}

bool DeleteFileAt(const std::string& path) { return unlink(NameItself(path).c_str()) == 0; }

bool RemoveEmptyFolder(const std::string& path) { return rmdir(ToSystemPath(path).c_str()) == 0; }

AppendingFile::~AppendingFile() {
    if (file_ >= 0) close(static_cast<int>(file_));
}

bool AppendingFile::Open(const std::string& path) {
    if (file_ >= 0) close(static_cast<int>(file_));
    file_ = open(ToSystemPath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    return file_ >= 0;
}

bool AppendingFile::AppendWhole(const std::string& data) {
    if (file_ < 0) return false;
    const int fd = static_cast<int>(file_);
    const ssize_t written = write(fd, data.data(), data.size());
    if (written == static_cast<ssize_t>(data.size())) return true;
    if (written > 0) {
        // O_APPEND leaves the offset just past what this write added.
        const off_t end = lseek(fd, 0, SEEK_CUR);
        if (end >= written) (void)!ftruncate(fd, end - written);
    }
    return false;
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Create(const std::string& path, uint32_t permissions) {
    Close();
    // POSIX gives the permission bits these very numbers.
    const auto mode = static_cast<mode_t>(permissions);
    const int fd = open(ToSystemPath(path).c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return false;
    file_ = fd;
    // The umask must not change the bits asked for; a file we may write but
    // not chmod (another owner's) is still written.
    (void)fchmod(fd, mode);
    return true;
}

bool OutputFile::Write(const void* data, size_t size) {
    return file_ >= 0 && WriteAll(static_cast<int>(file_), data, size);
}

bool OutputFile::Close() {
    if (file_ < 0) return true;
    const int result = close(static_cast<int>(file_));
    file_ = -1;
    return result == 0;
}

bool OutputFile::SetTimes(int64_t accessTime, int64_t writeTime) {
    const timespec times[2] = {{static_cast<time_t>(accessTime), 0},
                               {static_cast<time_t>(writeTime), 0}};
    return file_ >= 0 && futimens(static_cast<int>(file_), times) == 0;
}

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::string& path) {
    Close();
    file_ = open(ToSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file_ >= 0 && fstat(static_cast<int>(file_), &info) == 0) {
        size_ = static_cast<uint64_t>(info.st_size);
        return true;
    }
    Close();
    return false;
}

void InputFile::Close() {
    if (file_ >= 0) close(static_cast<int>(file_));
    file_ = -1;
    size_ = 0;
}

int64_t InputFile::ReadAt(uint64_t offset, void* buffer, size_t size) const {
    char* next = static_cast<char*>(buffer);
    size_t done = 0;
    // pread() may stop early or be interrupted; only the file's end ends a read short.
    while (done < size) {
        const ssize_t got = pread(static_cast<int>(file_), next + done, size - done,
                                  static_cast<off_t>(offset + done));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool ReadLastWriteTime(const std::string& path, int64_t& writeTime) {
    // O_NONBLOCK: a pipe under a daily file's name is dated, not waited on for a writer.
    const UniqueFd file(open(ToSystemPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file.IsOpen() || fstat(file.Get(), &info) != 0) return false;
    writeTime = info.st_mtime;
    return true;
}

std::string ExecutablePath() {
    // The link's length is unknown in advance: grow until it fits with room to spare.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::string();
        if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

// An open file keeps nobody from renaming over it or unlinking it here.
bool IsHeldOpen(const std::string& /*path*/) { return false; }

std::string SetAsideName(const std::string& path) { return path + ".old"; }

// A running program's file is replaced by the rename itself: nothing was set aside.
void RemoveSetAside(const std::string& /*executable*/) {}

std::string NameKey(const std::string& name) { return name; }

}  // namespace platform
