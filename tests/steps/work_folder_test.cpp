// Recreating and removing the work folder on real folders.

#include <gtest/gtest.h>

#include <filesystem>

#include "steps/work_folder.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"
#include "work_folder_test.h"

// Runs the work folder steps on real temporary folders and checks both the outcome returned and
// what is left on disk. This helper stays outside the unnamed namespace because the POSIX tests
// call it too, to add symbolic links. It calls addToTree after its own writes, so PatchTemp/temp
// already exists for links placed there.
void ExpectLeftoverTreeReplaced(TempFolder& app, const std::function<void()>& addToTree) {
    app.Write("PatchTemp/old.zip", "x");
    app.Write("PatchTemp/temp/a/b/deep.dll", "y");
    addToTree();

    RecordingHost host;
    host.job.appFolder = app.path();
    host.job.workFolder = app.path() + "\\PatchTemp";
    EXPECT_EQ(PrepareWorkFolder(host), StepOutcome::Next);

    EXPECT_TRUE(std::filesystem::is_directory(app / "PatchTemp"));
    // An empty regular file also counts as empty here, so the directory check above is needed too.
    EXPECT_TRUE(std::filesystem::is_empty(app / "PatchTemp"));
    EXPECT_TRUE(host.errors.empty());
}

namespace {

TEST(PrepareWorkFolder, ReplacesALeftoverTree) {
    TempFolder app;
    ExpectLeftoverTreeReplaced(app, [] {});
}

TEST(PrepareWorkFolder, CreatesAMissingWorkFolder) {
    TempFolder app;
    RecordingHost host;
    host.job.workFolder = app.path() + "\\PatchTemp";
    EXPECT_EQ(PrepareWorkFolder(host), StepOutcome::Next);
    EXPECT_TRUE(std::filesystem::is_directory(app / "PatchTemp"));
}

TEST(RemoveWorkFolder, DeletesEverythingAndAdvances) {
    TempFolder app;
    // The nested file matters: a folder can go only once it is empty, so removal must work from
    // the inside out.
    app.Write("PatchTemp/temp/x/y.txt", "1");
    app.Write("PatchTemp/p.zip", "2");
    RecordingHost host;
    host.job.workFolder = app.path() + "\\PatchTemp";
    EXPECT_EQ(RemoveWorkFolder(host), StepOutcome::Next);
    EXPECT_FALSE(app.Exists("PatchTemp"));
}

// Only the last path component is missing, as the temporary folder itself exists.
TEST(DeleteFolderTree, MissingFolderFails) {
    TempFolder app;
    EXPECT_FALSE(DeleteFolderTree(app / "none"));
}

}  // namespace
