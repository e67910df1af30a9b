#pragma once
// What a test sets and reads back of files and folders beside their
// content: kind, permission bits and times, never through a link at the
// name itself. One file per system behind these calls (file_facts_posix.cpp,
// file_facts_win32.cpp). Times are calendar seconds (UTC).

#include <cstdint>
#include <string>

struct FileFacts {
    bool exists = false;
    bool folder = false;
    bool file = false;           // a regular file
    bool link = false;           // a symbolic link (a reparse point)
    uint32_t permissions = 0;    // as KeptPermissions gives them
    int64_t writeTime = 0;
    int64_t accessTime = 0;
    uint64_t size = 0;
};

FileFacts FactsOf(const std::string& path);

// Last-access and last-write time of a file or folder.
bool SetTimesOf(const std::string& path, int64_t accessTime, int64_t writeTime);

// The permission bits of a file (chmod's mode); where files keep only a
// read-only flag, the flag is set when the owner may not write.
bool SetPermissions(const std::string& path, uint32_t mode);

// What this system's files keep of permission bits: all of them (0755 stays
// 0755), or only whether the owner may write (0755 -> 0644, 0555 -> 0444).
uint32_t KeptPermissions(uint32_t mode);
