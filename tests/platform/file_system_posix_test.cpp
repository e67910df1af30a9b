// The file layer on POSIX's own files: symbolic links, pipes, other file
// systems, renames under readers and the executable's link in /proc.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/file_system.h"
#include "support/temp_folder.h"

// Puts the platform file calls in front of real POSIX objects and checks both the returned result
// and what is left on disk, since a refused call must also leave its surroundings as they were.
// Each test that needs files builds its own TempFolder, so no test relies on another's files. The
// two ExecutablePath tests are linked: the longer one starts a copy of this binary that runs the
// shorter one, then reads the answer from the file named in VELMORA_EXE_REPORT. The copy gets that
// variable through environ.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// On POSIX a target that its owner may not write is left alone, as a
// read-only file; Windows replaces one (file_system_win32_test.cpp).
TEST(CopyFileOver, LeavesATargetWithoutOwnerWriteAlone) {
    TempFolder root;
    root.Write("src", "new");
    root.Write("dst", "old");
    // A rename over a file needs write permission on the folder, not on the file, so mode 0444
    // alone would not stop a replacement made that way.
    ASSERT_EQ(chmod((root / "dst").c_str(), 0444), 0);
    EXPECT_FALSE(platform::CopyFileOver(root / "src", root / "dst"));
    EXPECT_EQ(root.Read("dst"), "old");
    // Only src and dst: directory_iterator skips "." and "..", so a temporary file left behind
    // would make it 3.
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()), 2);
    chmod((root / "dst").c_str(), 0644);
}

size_t EntryCount(const TempFolder& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(folder.path())) ++count;
    return count;
}

TEST(ToSystemPath, MapsEveryBackslash) {
    EXPECT_EQ(platform::ToSystemPath("a\\b/c"), "a/b/c");
    // The C++ literal holds two backslashes in a row, and each becomes its own slash: separators
    // are mapped one for one, never merged, and the drive letter stays.
    EXPECT_EQ(platform::ToSystemPath("C:\\app\\\\2024-03-09.txt"), "C:/app//2024-03-09.txt");
    EXPECT_EQ(platform::ToSystemPath(""), "");
}

TEST(FolderListing, ListsDotsAndNeverFollowsLinks) {
    TempFolder root;
    root.Write("f.txt", "x");
    fs::create_directory(root / "d");
    // One link leads to a real folder and one to nothing. Both must come back with isFolder false,
    // so the type has to be the link's own and not its target's.
    fs::create_directory_symlink(root / "d", root / "link");
    fs::create_symlink(root / "missing", root / "dead");

    platform::FolderListing listing;
    ASSERT_TRUE(listing.Open(root.path()));
    std::map<std::string, platform::FolderEntry> seen;
    for (platform::FolderEntry entry; listing.Next(entry);) seen[entry.name] = entry;
    EXPECT_FALSE(listing.Next(seen["."]));  // stays at the end

    std::map<std::string, bool> folders;
    for (const auto& [name, entry] : seen) folders[name] = entry.isFolder;
    EXPECT_EQ(folders, (std::map<std::string, bool>{{".", true},
                                                    {"..", true},
                                                    {"f.txt", false},
                                                    {"d", true},
                                                    {"link", false},
                                                    {"dead", false}}));
}

// A walk opens no folder through a link: not its root, not a sub-folder,
// and not a folder that the listing saw but that became a link before the
// walk went in. The entry operations then act on the link itself.
TEST(FolderListing, WalkNeverEntersALink) {
    TempFolder root, outside;
    outside.Write("keep.txt", "precious");
    fs::create_directory(root / "tree");
    fs::create_directory(root / "tree/sub");
    fs::create_directory_symlink(outside.path(), root / "tree-link");
    platform::FolderListing rootOfLink, tree, sub;
    // A trailing slash makes POSIX resolve the link to the folder behind it, so these spellings
    // would slip past a check that handed the name on unchanged.
    for (const std::string name : {"tree-link", "tree-link/", "tree-link\\"}) {
        EXPECT_TRUE(platform::IsSymbolicLink(root / name)) << name;
        EXPECT_FALSE(rootOfLink.OpenTree(root / name)) << name;
    }
    ASSERT_TRUE(tree.OpenTree(root / "tree"));

    platform::FolderEntry entry;
    // The order of a listing is not fixed, so this reads on until sub turns up and leaves it in
    // entry. The assertion below catches a listing that ended without it.
    while (tree.Next(entry) && entry.name != "sub") {
    }
    ASSERT_EQ(entry.name, "sub");
    ASSERT_TRUE(entry.isFolder);
    // The tree listing stays open across the swap, so what it reported about sub is now out of
    // date.
    fs::rename(root / "tree/sub", root / "moved");
    fs::create_directory_symlink(outside.path(), root / "tree/sub");  // swapped in meanwhile

    EXPECT_FALSE(sub.OpenSubFolder(tree, "sub"));
    EXPECT_TRUE(tree.IsLinkEntry("sub"));
    EXPECT_FALSE(tree.RemoveEmptyEntry("sub"));
    EXPECT_FALSE(platform::CopyFileOver(tree, "sub", root / "copy"));
    // Nobody opens this pipe for writing, so a plain blocking open for reading would hang the test
    // rather than fail it.
    mkfifo((root / "tree/pipe").c_str(), 0644);
    EXPECT_FALSE(platform::CopyFileOver(tree, "pipe", root / "copy")) << "a pipe is no file to copy";
    // Comes after the other checks because they need the link in place.
    EXPECT_TRUE(tree.DeleteEntry("sub"));
    EXPECT_FALSE(root.Exists("tree/sub"));
    EXPECT_FALSE(root.Exists("copy"));
    EXPECT_EQ(outside.Read("keep.txt"), "precious");
}

TEST(CopyFileOver, CopiesAcrossFileSystems) {
    char pattern[] = "/dev/shm/velmora-XXXXXX";
    // /dev/shm is normally a file system of its own, and a rename cannot cross from one to
    // another. mkdtemp writes the final name into pattern, which is why that is an array and not a
    // pointer to a literal.
    if (!fs::is_directory("/dev/shm") || mkdtemp(pattern) == nullptr) GTEST_SKIP() << "no /dev/shm";
    const std::string source = std::string(pattern) + "/app.bin";
    std::ofstream(source, std::ios::binary) << std::string(200 * 1024, 'z');
    TempFolder root;
    const bool copied = platform::CopyFileOver(source, root / "app.bin");
    // TempFolder does not own this folder, so it goes before the assertions, which could leave the
    // test early.
    fs::remove_all(pattern);
    ASSERT_TRUE(copied);
    EXPECT_EQ(root.Read("app.bin"), std::string(200 * 1024, 'z'));
}

TEST(CopyFileOver, ReplacesTheTargetWhileItsReadersKeepTheOldFile) {
    TempFolder root;
    root.Write("new", "new");
    root.Write("app", "old and longer");
    const int running = open((root / "app").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);

    ASSERT_TRUE(platform::CopyFileOver(root / "new", root / "app"));
    EXPECT_EQ(root.Read("app"), "new");
    char old[32] = {};
    // All 14 bytes of the old text are still behind the open descriptor; a target rewritten in
    // place would give the 3 bytes of "new". At most 31 of the 32 zeroed bytes are filled, so old
    // stays terminated.
    EXPECT_EQ(pread(running, old, sizeof old - 1, 0), 14);
    EXPECT_STREQ(old, "old and longer");
    close(running);
    EXPECT_EQ(EntryCount(root), 2u);
}

TEST(DeleteFileAt, RemovesALinkItself) {
    TempFolder root;
    root.Write("f", "x");
    fs::create_symlink(root / "f", root / "l");
    EXPECT_TRUE(platform::DeleteFileAt(root / "l"));
    EXPECT_FALSE(root.Exists("l"));
    EXPECT_EQ(root.Read("f"), "x");
}

// A pipe planted under a file's name (the log folder's daily names) would
// hold the opener until a writer came; the test writes once after 2 s, so a
// fault fails here instead of waiting forever.
TEST(ReadLastWriteTime, TellsAPipesTimeWithoutWaitingForAWriter) {
    TempFolder root;
    const std::string pipe = root / "2024-01-02.txt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    bool released = false;
    std::thread writer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked before waiting too, so a call that returned early is not missed
        // and the pipe is left alone.
        if (changed.wait_for(lock, std::chrono::seconds(2), [&] { return returned; })) return;
        // Without a reader, a non-blocking open for writing fails at once, so released turns true
        // only if something holds the read end.
        const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // frees a waiting opener
        released = fd >= 0;
        if (fd >= 0) close(fd);
    });
    int64_t writeTime = 0;
    const bool read = platform::ReadLastWriteTime(pipe, writeTime);
    {
        std::lock_guard<std::mutex> lock(mutex);
        returned = true;
    }
    changed.notify_all();
    // The join comes before released is read, and before the locals that the thread refers to go
    // away.
    writer.join();
    EXPECT_FALSE(released) << "the open waited for a writer";
    EXPECT_TRUE(read);
    EXPECT_GT(writeTime, 0);
}

TEST(ExecutablePath, IsTheRunningBinary) {
    const std::string path = platform::ExecutablePath();
    EXPECT_EQ(path, fs::canonical("/proc/self/exe").string());
    // Tells a parent test (below) what a copy of this binary saw.
    if (const char* report = getenv("VELMORA_EXE_REPORT")) std::ofstream(report) << path;
}

TEST(ExecutablePath, IsNotCutWhenLong) {
    TempFolder root;
    std::string folder = fs::canonical(root.path()).string();
    // Three names of 100 letters and their slashes add 303 characters to the path, while each name
    // stays below the usual limit of 255.
    for (int i = 0; i < 3; ++i) folder += "/" + std::string(100, static_cast<char>('a' + i));
    fs::create_directories(folder);
    const std::string copy = folder + "/platform_fs_test";
    fs::copy_file("/proc/self/exe", copy);
    fs::permissions(copy, fs::perms::owner_all);

    const std::string report = root / "report.txt";
    setenv("VELMORA_EXE_REPORT", report.c_str(), 1);
    // Must match the name of the test above: a filter that fits nothing runs no test and writes no
    // report.
    char filter[] = "--gtest_filter=ExecutablePath.IsTheRunningBinary";
    char* argv[] = {const_cast<char*>(copy.c_str()), filter, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, copy.c_str(), nullptr, nullptr, argv, environ);
    // Cleared right after the start, so that only the copy writes a report and not a later run of
    // that test in this process.
    unsetenv("VELMORA_EXE_REPORT");
    ASSERT_EQ(spawned, 0);
    int status = 0;
    // The report is complete only once the copy has ended, so it is read after this wait.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(copy.size(), 300u);
    EXPECT_EQ(root.Read("report.txt"), copy);
}

}  // namespace
