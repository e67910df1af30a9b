// Recreating and removing the work folder where POSIX gives what Windows
// tests cannot make: symbolic links made with symlink(), and a folder whose
// files an unprivileged user cannot delete.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "steps/work_folder.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"
#include "work_folder_test.h"

namespace {

TEST(PrepareWorkFolder, ReplacesALeftoverTreeWithoutFollowingLinks) {
    TempFolder app, outside;
    outside.Write("keep.txt", "precious");
    ExpectLeftoverTreeReplaced(app, [&] {
        std::filesystem::create_directory_symlink(outside.path(), app / "PatchTemp/temp/link");
        std::filesystem::create_symlink(outside / "keep.txt", app / "PatchTemp/file-link");
    });
    EXPECT_EQ(outside.Read("keep.txt"), "precious");
}

// A work folder that is a link to another folder: steps 2 and 6 remove the
// link and nothing of what it points to, sub-folders included.
struct LinkCase {
    const char* name;
    StepOutcome (*step)(IStepHost&);
    bool realFolderAfter;
};

void PrintTo(const LinkCase& row, std::ostream* out) { *out << row.name; }

class WorkFolderLink : public testing::TestWithParam<LinkCase> {};

TEST_P(WorkFolderLink, RemovesTheLinkOnly) {
    TempFolder app, outside;
    outside.Write("keep.txt", "precious");
    outside.Write("sub/deep/keep.dll", "deep");
    std::filesystem::create_directory_symlink(outside.path(), app / "PatchTemp");

    RecordingHost host;
    host.job.workFolder = app.path() + "\\PatchTemp";
    EXPECT_EQ(GetParam().step(host), StepOutcome::Next);

    EXPECT_EQ(outside.Read("keep.txt"), "precious");
    EXPECT_EQ(outside.Read("sub/deep/keep.dll"), "deep");
    EXPECT_FALSE(std::filesystem::is_symlink(app / "PatchTemp"));
    EXPECT_EQ(std::filesystem::is_directory(app / "PatchTemp"), GetParam().realFolderAfter);
}

const LinkCase kLinks[] = {
    {"Prepare", PrepareWorkFolder, true},
    {"Remove", RemoveWorkFolder, false},
};

INSTANTIATE_TEST_SUITE_P(Steps, WorkFolderLink, testing::ValuesIn(kLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be deleted ends the listing of its folder: what was
// listed before it is gone, it and the rest of that folder stay. As root
// everything can be deleted, so the deletion runs as an unprivileged user
// in a child process, in a tree where one folder is not writable.
TEST(DeleteFolderTree, StopsInAFolderAtAFileThatCannotGo) {
    TempFolder app;
    app.Write("w/locked/a.txt", "a");
    app.Write("w/locked/b.txt", "b");
    app.Write("w/free/c.txt", "c");
    chmod(app.path().c_str(), 0755);
    for (const char* folder : {"w", "w/free"}) chmod((app / folder).c_str(), 0777);
    chmod((app / "w/locked").c_str(), 0555);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        _exit(DeleteFolderTree(app.path() + "\\w") ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the folder itself must remain";
    EXPECT_FALSE(app.Exists("w/free")) << "a sibling folder is still deleted";
    const bool a = app.Exists("w/locked/a.txt"), b = app.Exists("w/locked/b.txt");
    EXPECT_TRUE(a && b) << "nothing in the locked folder could go";
    chmod((app / "w/locked").c_str(), 0755);
}

}  // namespace
