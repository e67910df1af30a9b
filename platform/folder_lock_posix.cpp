// The folder's own descriptor, locked: no file of ours in the folder, and
// the kernel drops the lock with the last descriptor, a killed process's too.

#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FolderLock::Outcome FolderLock::Take(const std::string& folder) {
    Release();
    // Close-on-exec: the program started at the end never holds it.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Outcome::Unavailable;
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const bool busy = errno == EWOULDBLOCK;
        close(fd);
        return busy ? Outcome::Busy : Outcome::Unavailable;
    }
    held_ = fd;
    return Outcome::Taken;
}

void FolderLock::Release() {
    if (held_ < 0) return;
    close(static_cast<int>(held_));
    held_ = -1;
}

}  // namespace platform
