#pragma once
// One updater at work in a program folder at a time. The lock is held until
// its object goes or the process ends in any way: the system lets go of it
// with the process, so that a crash or a kill never blocks the next run.
//
// One file per system: folder_lock_posix.cpp (flock on the folder itself),
// folder_lock_win32.cpp (a hidden file in it, open without sharing and
// deleted when it is closed). Neither is handed to a started program.

#include <cstdint>
#include <string>

namespace platform {

class FolderLock {
public:
    enum class Outcome {
        Taken,        // this process works in the folder now
        Busy,         // another process holds it
        Unavailable,  // it cannot be taken here (a missing or read-only folder, say)
    };

    FolderLock() = default;
    ~FolderLock() { Release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Never waits.
    Outcome Take(const std::string& folder);
    void Release();

private:
    intptr_t held_ = -1;  // descriptor or handle; -1 when none
};

}  // namespace platform
