// File facts on POSIX.

#include "support/file_facts.h"

#include <fcntl.h>
#include <sys/stat.h>

// Reads and sets file metadata through single POSIX calls, turning their results into plain fields
// or a bool.
FileFacts FactsOf(const std::string& path) {
    FileFacts facts;
    struct stat info {};
    // Any failure of lstat, not just a missing name, leaves the defaults with exists false.
    if (lstat(path.c_str(), &info) != 0) return facts;
    facts.exists = true;
    facts.folder = S_ISDIR(info.st_mode);
    facts.file = S_ISREG(info.st_mode);
    facts.link = S_ISLNK(info.st_mode);
    // Drops the file type but keeps the set-id and sticky bits: 0100644 becomes 0644.
    facts.permissions = info.st_mode & 07777;
    facts.writeTime = info.st_mtime;
    facts.accessTime = info.st_atime;
    facts.size = static_cast<uint64_t>(info.st_size);
    return facts;
}

bool SetTimesOf(const std::string& path, int64_t accessTime, int64_t writeTime) {
    // utimensat takes access time first, then write time.
    const timespec times[2] = {{static_cast<time_t>(accessTime), 0}, {static_cast<time_t>(writeTime), 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool SetPermissions(const std::string& path, uint32_t mode) { return chmod(path.c_str(), mode) == 0; }

uint32_t KeptPermissions(uint32_t mode) { return mode & 07777; }
