// Copying the unpacked tree over the program folder, on real folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "install_test.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "res/window_texts.h"
#include "steps/install_files.h"
#include "support/file_facts.h"
#include "support/memory_install_files.h"
#include "support/recording_host.h"

namespace {

// Runs InstallFiles on real temporary folders and checks its outcome, the files it leaves and what
// the host recorded. The fixture points the job at a fresh program folder with PatchTemp inside
// it; a test lays out the package below PatchTemp/temp before it calls the step. An install that
// goes through returns Next, while a missing folder gives Stop and TEXT_NOT_DOWNLOADED.
TEST_F(Install, OverwritesAndCreatesButNeverDeletes) {
    app.Write("b.exe", "old b");
    app.Write("c.cfg", "user settings");
    app.Write("PatchTemp/temp/a/x.dll", "new x");
    app.Write("PatchTemp/temp/b.exe", "new b");
    SetPermissions(app / "PatchTemp/temp/b.exe", 0755);
    // The two times differ, so an install that mixed them up would fail the write time check
    // below.
    SetTimesOf(app / "PatchTemp/temp/b.exe", 1000000000, 1234567890);

    EXPECT_EQ(InstallFiles(host), StepOutcome::Next);

    EXPECT_EQ(app.Read("a/x.dll"), "new x");
    EXPECT_EQ(app.Read("b.exe"), "new b");
    EXPECT_EQ(app.Read("c.cfg"), "user settings");
    EXPECT_EQ(FactsOf(app / "b.exe").permissions, KeptPermissions(0755));
    EXPECT_EQ(FactsOf(app / "b.exe").writeTime, 1234567890);
    EXPECT_TRUE(host.errors.empty());
    // No temporary file is left beside a replaced one.
    for (const auto& entry : std::filesystem::directory_iterator(app.path()))
        EXPECT_TRUE(entry.path().filename() == "a" || entry.path().filename() == "b.exe" ||
                    entry.path().filename() == "c.cfg" || entry.path().filename() == "PatchTemp")
            << entry.path();
}

TEST_F(Install, EmptyUnpackedFolderIsNoError) {
    std::filesystem::create_directories(app / "PatchTemp/temp");
    EXPECT_EQ(InstallFiles(host), StepOutcome::Next);
    EXPECT_TRUE(host.errors.empty());
}

// Longer than a moment (1 ms a file): the bar counts the files.
TEST_F(Install, ManyFilesAreCountedOnTheBar) {
    for (int i = 0; i < 700; ++i) app.Write("PatchTemp/temp/d" + std::to_string(i % 7) + "/f" + std::to_string(i), "x");
    EXPECT_EQ(CountFiles(host.InstallFileOps(), app / "PatchTemp/temp"), 700u);
    EXPECT_EQ(InstallFiles(host), StepOutcome::Next);
    ASSERT_FALSE(host.progressTexts.empty());
    uint64_t last = 0;
    for (const std::string& text : host.progressTexts) {
        const uint64_t done = std::stoull(text);
        EXPECT_GT(done, last) << text;
        EXPECT_EQ(text, std::to_string(done) + " / 700");
        last = done;
    }
}

// At start-up the file that a run before set aside goes, through the
// host's file layer, unless a program still runs from it.
TEST(RecoverEarlierInstall, RemovesTheSetAsideFileUnlessItStillRuns) {
    const std::string own = platform::ExecutablePath();
    const std::string setAside = platform::SetAsideName(own);
    for (const bool running : {false, true}) {
        MemoryInstallFiles files({platform::FolderOf(own)});
        files.Put(setAside, "old", 0755, 0);
        if (running) files.Run(setAside);
        RecordingHost host;
        host.files = &files;
        host.job.appFolder = platform::FolderOf(own);
        host.job.workFolder = platform::JoinPath(host.job.appFolder, "PatchTemp");
        EXPECT_EQ(RecoverEarlierInstall(host), StepOutcome::Next) << "running " << running;
        EXPECT_EQ(files.Exists(setAside), running) << "running " << running;
    }
}

TEST_F(Install, MissingFolderStopsTheSequence) {
    for (bool appMissing : {false, true}) {
        RecordingHost h;
        h.job.workFolder = app.path() + "\\PatchTemp";
        h.job.appFolder = appMissing ? app / "gone" : app.path();
        if (appMissing) std::filesystem::create_directories(app / "PatchTemp/temp");
        EXPECT_EQ(InstallFiles(h), StepOutcome::Stop);
        EXPECT_EQ(h.errors, std::vector<std::string>{res::WindowText(res::Text::NotDownloaded)});
    }
}

TEST_F(Install, EntriesBeyondThePathLimitAreSkipped) {
    // temp + "\" + name is longer than 259 characters for this entry only.
    const std::string longName(240, 'n');
    app.Write("PatchTemp/temp/short.txt", "s");
    app.Write("PatchTemp/temp/" + longName, "too long");
    // A folder whose own listing pattern does not fit cannot be listed at all.
    const std::string deep = std::string(200, 'd') + "/" + std::string(100, 'e');
    // The two names and their slash make 301 characters, past the limit wherever the temporary
    // folder lies.
    app.Write("PatchTemp/temp/" + deep + "/f.txt", "f");
    EXPECT_EQ(InstallFiles(host), StepOutcome::Next);
    EXPECT_EQ(app.Read("short.txt"), "s");
    EXPECT_FALSE(app.Exists(longName));
    EXPECT_FALSE(app.Exists(deep + "/f.txt"));
}

}  // namespace
