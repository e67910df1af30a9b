// Starting a program through the shell on Windows: a command script that
// leaves a mark in its current folder, which must be the caller's.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The caller's current folder for as long as it lives.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(before_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    const fs::path before_;
};

// True once the file is there and holds a whole line, within the bound.
bool AppearsWithin(const std::string& path, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        if (in && std::getline(in, line) && !line.empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(OpenWithShell, StartsTheProgramInTheCallersFolderWithoutWaiting) {
    TempFolder program, current;
    // A sub-folder and a space in the name, as a target program may have.
    // The script marks its start, takes some two seconds, then marks its end.
    program.Write("sub dir/mark.cmd",
                  "@echo started> started.txt\r\n@ping -n 3 127.0.0.1 > nul\r\n@echo done> done.txt\r\n");
    const InFolder inCurrent(current.path());
    ASSERT_TRUE(platform::OpenWithShell(program.path() + "\\sub dir/mark.cmd"));
    EXPECT_FALSE(current.Exists("done.txt")) << "the caller waited for the program to end";
    EXPECT_TRUE(AppearsWithin(current / "started.txt", std::chrono::seconds(20)))
        << "the program left no mark in the caller's current folder";
    // Its end, before the folders go.
    EXPECT_TRUE(AppearsWithin(current / "done.txt", std::chrono::seconds(20)));
    EXPECT_FALSE(program.Exists("sub dir/started.txt"));
}

TEST(OpenWithShell, IsFalseWhenNothingCanBeStarted) {
    TempFolder program;
    EXPECT_FALSE(platform::OpenWithShell(program / "missing.exe"));
    EXPECT_FALSE(platform::OpenWithShell(""));
}

}  // namespace
