#pragma once
// A folder of the fuzz target's own for the files it writes, in memory
// (/dev/shm) since every input writes there; made once a process and removed
// with everything in it when the run ends.

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& ScratchFolder() {
    struct Folder {
        std::string path;
        Folder() {
            char pattern[] = "/dev/shm/velmora-fuzz-XXXXXX";
            if (mkdtemp(pattern) == nullptr) abort();
            path = pattern;
        }
        ~Folder() { std::filesystem::remove_all(path); }
    };
    static const Folder folder;
    return folder.path;
}
