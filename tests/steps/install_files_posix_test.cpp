// Symbolic links in the unpacked tree, made with symlink() as a package
// unpacked on a POSIX system could leave them.

#include <gtest/gtest.h>

#include <filesystem>

#include "install_test.h"
#include "res/window_texts.h"
#include "steps/install_files.h"
#include "support/file_facts.h"
#include "support/temp_folder.h"

namespace {

// A read-only target is replaced like any other (a rename replaces it),
// and the new file has its item's mode.
TEST_F(Install, ReadOnlyTargetIsReplaced) {
    app.Write("ro.dat", "old");
    SetPermissions(app / "ro.dat", 0444);
    app.Write("PatchTemp/temp/ro.dat", "new");
    SetPermissions(app / "PatchTemp/temp/ro.dat", 0640);
    EXPECT_EQ(InstallFiles(host), StepOutcome::Next);
    EXPECT_EQ(app.Read("ro.dat"), "new");
    EXPECT_EQ(FactsOf(app / "ro.dat").permissions, 0640u);
    EXPECT_TRUE(host.errors.empty());
}

// Links in the unpacked tree are never followed: neither the tree itself,
// nor a folder or a file below it.
TEST_F(Install, NothingIsCopiedThroughALink) {
    TempFolder outside;
    outside.Write("secret.txt", "outside");
    outside.Write("folder/inner.txt", "outside");
    app.Write("PatchTemp/temp/real.txt", "new");
    std::filesystem::create_symlink(outside / "secret.txt", app / "PatchTemp/temp/file-link");
    std::filesystem::create_directory_symlink(outside / "folder", app / "PatchTemp/temp/folder-link");

    EXPECT_EQ(InstallFiles(host), StepOutcome::Next);
    EXPECT_EQ(app.Read("real.txt"), "new");
    EXPECT_FALSE(app.Exists("file-link"));
    EXPECT_FALSE(app.Exists("folder-link"));
    EXPECT_EQ(outside.Read("secret.txt"), "outside");

    // An unpacked folder that is itself a link is installed from not at all.
    std::filesystem::remove_all(app / "PatchTemp/temp");
    std::filesystem::create_directory_symlink(outside / "folder", app / "PatchTemp/temp");
    EXPECT_EQ(InstallFiles(host), StepOutcome::Stop);
    EXPECT_EQ(host.errors, std::vector<std::string>{res::WindowText(res::Text::NotDownloaded)});
    EXPECT_FALSE(app.Exists("inner.txt"));
}

}  // namespace
