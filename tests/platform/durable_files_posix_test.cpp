// The durable renames on POSIX's own files: symbolic links, exact modes
// under any umask, folder permissions, and file systems of their own.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/durable_files.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The case's own name in the test's.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// Sets the umask for a test and puts the old one back.
class Umask {
public:
    explicit Umask(mode_t mask) : before_(umask(mask)) {}
    ~Umask() { umask(before_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    const mode_t before_;
};

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A link is moved itself, and the backup is that link, never what it leads to.
TEST(DurableFilesPosix, KeepBackupKeepsALinkAsALink) {
    TempFolder root;
    root.Write("real", "what the link leads to");
    fs::create_symlink("real", root / "current");
    root.Write("new", "new");

    ASSERT_TRUE(platform::KeepBackup(root / "current", root / "current.bak"));
    ASSERT_TRUE(platform::RenameOver(root / "new", root / "current"));

    EXPECT_FALSE(fs::is_symlink(root / "current"));
    EXPECT_EQ(root.Read("current"), "new");
    ASSERT_TRUE(fs::is_symlink(root / "current.bak"));
    EXPECT_EQ(fs::read_symlink(root / "current.bak"), "real");
    EXPECT_EQ(root.Read("real"), "what the link leads to");
}

struct LinkCopyCase {
    const char* name;
    const char* source;
    const char* target;
};
void PrintTo(const LinkCopyCase& c, std::ostream* out) { *out << c.name; }

class DurableFilesPosixLinkCopy : public testing::TestWithParam<LinkCopyCase> {};

// A link is never copied through, nor written through at the target.
TEST_P(DurableFilesPosixLinkCopy, IsRefused) {
    TempFolder root;
    root.Write("file", "secret");
    root.Write("victim", "untouched");
    fs::create_symlink("file", root / "link-to-file");
    fs::create_symlink("victim", root / "link-to-victim");
    fs::create_symlink("nowhere", root / "dangling");

    EXPECT_FALSE(platform::CopyFileAs(root / GetParam().source, root / GetParam().target));

    EXPECT_EQ(root.Read("victim"), "untouched");
    EXPECT_FALSE(root.Exists("nowhere"));
    EXPECT_FALSE(root.Exists("new"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DurableFilesPosixLinkCopy,
                         testing::Values(LinkCopyCase{"SourceIsALink", "link-to-file", "new"},
                                         LinkCopyCase{"TargetIsALinkToAFile", "file", "link-to-victim"},
                                         LinkCopyCase{"TargetIsADanglingLink", "file", "dangling"}),
                         CaseName<LinkCopyCase>);

// The umask of the process must not take bits off a copy.
TEST(DurableFilesPosix, CopyFileAsSetsTheModeExactlyWhateverTheUmask) {
    TempFolder root;
    const Umask mask(077);
    for (const mode_t mode : {0755, 0644, 0444, 0700, 02755}) {
        const std::string source = root / ("s" + std::to_string(mode));
        const std::string copy = root / ("c" + std::to_string(mode));
        root.Write("s" + std::to_string(mode), "x");
        ASSERT_EQ(chmod(source.c_str(), mode), 0);
        ASSERT_TRUE(platform::CopyFileAs(source, copy)) << std::oct << mode;
        EXPECT_EQ(ModeOf(copy), mode) << std::oct << mode;
    }
}

TEST(DurableFilesPosix, CanReplaceRefusesAFolderWithoutWritePermission) {
    if (geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
    TempFolder root;
    fs::create_directory(root / "locked");
    root.Write("locked/file", "x");
    ASSERT_EQ(chmod((root / "locked").c_str(), 0555), 0);

    EXPECT_FALSE(platform::CanReplace(root / "locked/file"));
    EXPECT_FALSE(platform::CanReplace(root / "locked/new"));
    EXPECT_TRUE(platform::CanReplace(root / "file"));
    chmod((root / "locked").c_str(), 0755);
}

// A folder we may write but not search takes no renames either.
TEST(DurableFilesPosix, CanReplaceRefusesAFolderWithoutSearchPermission) {
    if (geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
    TempFolder root;
    fs::create_directory(root / "unsearchable");
    ASSERT_EQ(chmod((root / "unsearchable").c_str(), 0600), 0);

    EXPECT_FALSE(platform::CanReplace(root / "unsearchable/new"));
    chmod((root / "unsearchable").c_str(), 0755);
}

// Files on two file systems: each is synced, and neither is one with the other.
TEST(DurableFilesPosix, SyncFilesTakesFilesOfTwoFileSystems) {
    TempFolder root;
    root.Write("on-disk", "x");
    if (!fs::is_directory("/dev/shm") || platform::SameFileSystem(root.path(), "/dev/shm")) {
        GTEST_SKIP() << "no /dev/shm apart from the temporary folder here";
    }
    const std::string other = "/dev/shm/velmora-durable-" + std::to_string(getpid());
    ASSERT_TRUE(platform::WriteFileDurably(other, "y"));

    EXPECT_FALSE(platform::SameFileSystem(root / "on-disk", other));
    EXPECT_TRUE(platform::SyncFiles({root / "on-disk", other, root / "on-disk"}));
    unlink(other.c_str());
}

}  // namespace
