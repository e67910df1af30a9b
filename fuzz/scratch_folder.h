#pragma once
// A folder of the fuzz target's own for the files it writes: made once a
// process below $TMPDIR (scripts/fuzz points that at a folder in memory,
// which it removes afterwards, also after a crash), else below /dev/shm;
// removed with everything in it when the run ends normally.

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& ScratchFolder() {
    struct Folder {
        std::string path;
        Folder() {
            const char* parent = std::getenv("TMPDIR");
            std::string pattern = std::string(parent != nullptr && *parent ? parent : "/dev/shm") +
                                  "/velmora-fuzz-XXXXXX";
            if (mkdtemp(pattern.data()) == nullptr) abort();
            path = pattern;
        }
        ~Folder() { std::filesystem::remove_all(path); }
    };
    static const Folder folder;
    return folder.path;
}
