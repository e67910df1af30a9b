// The install across two file systems: the unpacked tree on a tmpfs, the
// program folder on the disk, so that every file is copied beside its target
// before the renames.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "install_tree_cases.h"

namespace {

bool OnAnotherFileSystem(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev != second.st_dev;
}

TEST(InstallTree, AcrossFileSystemsStoppedDeadAtAnyCallTheRecoveryFindsTheOldTreeOrTheNew) {
    const TempFolder probe;
    if (!OnAnotherFileSystem("/dev/shm", probe.path())) GTEST_SKIP() << "/dev/shm is on the temporary folder's file system";
    KillAtEveryCall({"/dev/shm/velmora-install-" + std::to_string(::getpid()), {}});
}

TEST(InstallTree, AcrossFileSystemsTheFilesAreCopiedAndTheSourceStays) {
    const TempFolder probe;
    if (!OnAnotherFileSystem("/dev/shm", probe.path())) GTEST_SKIP() << "/dev/shm is on the temporary folder's file system";
    InstallCase install("/dev/shm/velmora-install-" + std::to_string(::getpid()));
    RecordingOps recording(SystemInstallFileOps());
    ASSERT_EQ(install.Run(recording), InstallResult::Installed);
    EXPECT_EQ(install.app.Snapshot(), install.newTree);
    EXPECT_TRUE(std::filesystem::exists(install.source + "/z.txt"));
    int copies = 0;
    for (const std::string& call : recording.recorded) copies += call.rfind("CopyFileAs ", 0) == 0;
    EXPECT_EQ(copies, 5);
}

}  // namespace
