// Durable renames and syncs on POSIX.

#include "platform/durable_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "platform/file_system.h"
#include "platform/posix_fd.h"

namespace platform {

namespace {

// a/b -> a, b -> ., /b -> /
std::string FolderOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// The errors of a file system that keeps no hard links, or will not make one
// here (a link to another user's file under protected_hardlinks).
bool NoHardLinkHere(int error) {
    return error == EPERM || error == EXDEV || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP;
}

// Renames from to to, which must not exist: a backup never takes the place
// of something else.
bool RenameToFreeName(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: the name is checked first.
    struct stat info {};
    if (lstat(to.c_str(), &info) == 0 || errno != ENOENT) return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool SameFileSystem(const std::string& a, const std::string& b) {
    struct stat one {}, two {};
    return stat(ToSystemPath(a).c_str(), &one) == 0 && stat(ToSystemPath(b).c_str(), &two) == 0 &&
           one.st_dev == two.st_dev;
}

bool RenameOver(const std::string& from, const std::string& to) {
    return rename(NameItself(from).c_str(), NameItself(to).c_str()) == 0;
}

bool KeepBackup(const std::string& target, const std::string& backup) {
    const std::string to = NameItself(target), aside = NameItself(backup);
    // Flags 0: a link at target is linked itself, never what it leads to.
    if (linkat(AT_FDCWD, to.c_str(), AT_FDCWD, aside.c_str(), 0) == 0) return true;
    return NoHardLinkHere(errno) && RenameToFreeName(to, aside);
}

bool CopyFileAs(const std::string& source, const std::string& target) {
    // O_NONBLOCK: a pipe under the name fails the regular-file check instead
    // of waiting for a writer.
    const UniqueFd from(open(NameItself(source).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!from.IsOpen() || fstat(from.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

    const std::string to = NameItself(target);
    // O_EXCL refuses any entry there, a link too.
    UniqueFd copy(open(to.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, info.st_mode & 07777));
    if (!copy.IsOpen()) return false;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    // fchmod: the umask must not change the bits; the times after the last write.
    if (CopyData(from.Get(), copy.Get()) && fchmod(copy.Get(), info.st_mode & 07777) == 0 &&
        futimens(copy.Get(), times) == 0 && copy.Reset()) {
        return true;
    }
    copy.Reset();
    (void)!unlink(to.c_str());  // ours: made by this call
    return false;
}

bool SyncFiles(const std::vector<std::string>& files) {
    std::set<dev_t> synced;
    for (const std::string& file : files) {
        const std::string name = NameItself(file);
        struct stat info {};
        if (lstat(name.c_str(), &info) != 0) return false;
        if (synced.count(info.st_dev) != 0) continue;
        // Any descriptor on the file system will do: the file itself, or its
        // folder when the file is a link or cannot be read.
        int opened = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (opened < 0) opened = open(FolderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const UniqueFd fd(opened);
        if (!fd.IsOpen() || syncfs(fd.Get()) != 0) return false;
        synced.insert(info.st_dev);
    }
    return true;
}

bool SyncFolder(const std::string& folder) {
    const UniqueFd fd(open(ToSystemPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen()) return false;
    // EINVAL: a file system that has no way to sync a folder, so none to wait for.
    return fsync(fd.Get()) == 0 || errno == EINVAL;
}

bool WriteFileDurably(const std::string& path, const std::string& content) {
    const std::string to = NameItself(path);
    // A file already there keeps its permission bits; a new one is as
    // readable as the file layer's other new files.
    struct stat existing {};
    const mode_t mode = lstat(to.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) ? existing.st_mode & 07777
                                                                                        : 0644;
    TemporaryFile file(to);
    if (!file.IsOpen() || !WriteAll(file.Fd(), content.data(), content.size()) || fchmod(file.Fd(), mode) != 0 ||
        fsync(file.Fd()) != 0 || !file.RenameTo(to)) {
        return false;
    }
    return SyncFolder(FolderOf(to));
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    const UniqueFd fd(open(ToSystemPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd.IsOpen() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = read(fd.Get(), buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            content.clear();
            return false;
        }
        content.append(buffer, static_cast<size_t>(got));
    }
}

bool CanReplace(const std::string& target) {
    const std::string name = NameItself(target);
    const std::string folder = FolderOf(name);
    struct stat place {};
    // AT_EACCESS: the rights of the effective user, who does the renames.
    if (stat(folder.c_str(), &place) != 0 || !S_ISDIR(place.st_mode) ||
        faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return false;
    }
    struct stat existing {};
    if (lstat(name.c_str(), &existing) != 0) return errno == ENOENT;
    if (S_ISDIR(existing.st_mode)) return false;
    // In a sticky folder only the owner of the folder or of the entry (or
    // root) may rename it away.
    const uid_t us = geteuid();
    return (place.st_mode & S_ISVTX) == 0 || us == 0 || us == place.st_uid || us == existing.st_uid;
}

bool KeepsRunningFileInPlace(const std::string& /*path*/) { return false; }

}  // namespace platform
