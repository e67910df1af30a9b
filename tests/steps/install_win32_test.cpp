// What only Windows does to an install: files held open, read-only files,
// the running program's own file, names that differ only in case.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/durable_files.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "res/window_texts.h"
#include "steps/install_files.h"
#include "steps/install_tree.h"
#include "steps/unpack_package.h"
#include "support/copy_of_this_program_win32.h"
#include "support/running_copy_win32.h"
#include "support/zip_builder.h"
#include "install_test.h"
#include "install_tree_cases.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

void SetReadOnly(const std::string& path, bool readOnly) {
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
}

// A handle as an application that is still running keeps it: others may read, nobody may delete.
HANDLE HoldOpen(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

using Clock = std::chrono::steady_clock;

}  // namespace

TEST_F(Install, AFileHeldOpenFailsTheInstallWithNothingReplaced) {
    app.Write("a.dll", "old a");
    app.Write("z.dll", "old z");
    app.Write("PatchTemp/temp/a.dll", "new a");
    app.Write("PatchTemp/temp/z.dll", "new z");
    const HANDLE held = HoldOpen(app / "z.dll");
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(platform::IsHeldOpen(app / "z.dll"));
    EXPECT_FALSE(platform::IsHeldOpen(app / "a.dll"));
    EXPECT_FALSE(platform::KeepsRunningFileInPlace(app / "z.dll")) << "held is not running: it is waited for";

    const Clock::time_point start = Clock::now();
    EXPECT_EQ(InstallFiles(host), StepOutcome::Stop);
    const auto waited = Clock::now() - start;
    CloseHandle(held);

    EXPECT_EQ(host.errors, std::vector<std::string>{res::WindowText(res::Text::NotDownloaded)});
    EXPECT_EQ(ReadAll(app / "a.dll"), "old a");
    EXPECT_EQ(ReadAll(app / "z.dll"), "old z");
    // The application may still be closing: it is given some seconds, not more.
    EXPECT_GE(waited, std::chrono::seconds(5));
    EXPECT_LT(waited, std::chrono::seconds(30));
}

// The system's files, telling when the install has looked at a file and
// found it held.
class HeldSeen : public WatchedOps {
public:
    HeldSeen() : WatchedOps(SystemInstallFileOps()) {}
    bool IsHeldOpen(const std::string& path) override {
        const bool held = inner_.IsHeldOpen(path);
        std::lock_guard<std::mutex> lock(mutex_);
        seen_ = seen_ || held;
        changed_.notify_all();
        return held;
    }
    // False when the install has not found a file held within the bound.
    bool WaitUntilSeen(std::chrono::seconds bound) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, bound, [this] { return seen_; });
    }

private:
    bool Let(const std::string&) override { return true; }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool seen_ = false;
};

TEST_F(Install, AFileLetGoWithinTheWaitIsReplaced) {
    app.Write("a.dll", "old a");
    app.Write("PatchTemp/temp/a.dll", "new a");
    const HANDLE held = HoldOpen(app / "a.dll");
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    HeldSeen files;
    host.files = &files;
    // Let go once the install waits for it, not before.
    bool seen = false;
    std::thread closing([&] {
        seen = files.WaitUntilSeen(std::chrono::seconds(10));
        CloseHandle(held);
    });
    const StepOutcome outcome = InstallFiles(host);
    closing.join();

    EXPECT_TRUE(seen) << "the install did not find a.dll held within 10 s";
    EXPECT_EQ(outcome, StepOutcome::Next);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(ReadAll(app / "a.dll"), "new a");
}

// A read-only target is replaced; the new file has the flag its item has.
struct ReadOnlyCase {
    bool targetReadOnly;
    bool itemReadOnly;
};

class InstallReadOnly : public Install, public testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(InstallReadOnly, TheTargetIsReplacedWithTheItemsFlag) {
    const ReadOnlyCase& c = GetParam();
    app.Write("setup.ini", "old");
    app.Write("PatchTemp/temp/setup.ini", "new");
    SetReadOnly(app / "setup.ini", c.targetReadOnly);
    SetReadOnly(app / "PatchTemp/temp/setup.ini", c.itemReadOnly);

    EXPECT_EQ(InstallFiles(host), StepOutcome::Next);

    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(ReadAll(app / "setup.ini"), "new");
    EXPECT_EQ(IsReadOnly(app / "setup.ini"), c.itemReadOnly);
    SetReadOnly(app / "setup.ini", false);
}

INSTANTIATE_TEST_SUITE_P(Flags, InstallReadOnly,
                         testing::Values(ReadOnlyCase{true, true}, ReadOnlyCase{true, false},
                                         ReadOnlyCase{false, true}),
                         [](const testing::TestParamInfo<ReadOnlyCase>& info) {
                             return std::string(info.param.itemReadOnly ? "ReadOnly" : "Writable") + "ItemOver" +
                                    (info.param.targetReadOnly ? "ReadOnly" : "Writable") + "Target";
                         });

// Run in a copy of this program: installs over the copy's own file while it runs.
TEST(RunningProgram, InstallsOverItsOwnFile) {
    char work[MAX_PATH * 4] = {};
    if (GetEnvironmentVariableA("VELMORA_OWN_FILE_WORK", work, sizeof work) == 0) {
        GTEST_SKIP() << "run by SetsTheRunningFileAsideAndTakesItsName";
    }
    const std::string own = platform::ExecutablePath();
    const std::string app = platform::FolderOf(own);
    std::string reason;
    ASSERT_EQ(InstallTree(SystemInstallFileOps(), {platform::JoinPath(work, "temp"), app, work}, {}, &reason),
              InstallResult::Installed)
        << reason;
    EXPECT_TRUE(ReadAll(own) == "the new updater");
    EXPECT_TRUE(platform::PathExists(platform::SetAsideName(own)));
    // Still running from it: it stays until the next start.
    platform::RemoveSetAside(own);
    EXPECT_TRUE(platform::PathExists(platform::SetAsideName(own)));
}

TEST_F(Install, SetsTheRunningFileAsideAndTakesItsName) {
    const std::string runner = app / "VelmoraUpdater.exe";
    ASSERT_TRUE(CopyFileA(platform::ExecutablePath().c_str(), runner.c_str(), FALSE));
    const std::string original = ReadAll(runner);
    app.Write("PatchTemp/temp/VelmoraUpdater.exe", "the new updater");
    RunCopyOfThisProgram(runner, "RunningProgram.InstallsOverItsOwnFile", "VELMORA_OWN_FILE_WORK",
                         app / "PatchTemp");

    EXPECT_TRUE(ReadAll(runner) == "the new updater") << "the new file in the running one's place";
    EXPECT_TRUE(ReadAll(platform::SetAsideName(runner)) == original) << "the old file set aside";
    // The next start removes what was set aside.
    platform::RemoveSetAside(runner);
    EXPECT_FALSE(platform::PathExists(platform::SetAsideName(runner)));
}

TEST(RunningCopy, RunsUntilLetGo) {
    char name[256] = {};
    if (GetEnvironmentVariableA(kRunUntilVariable, name, sizeof name) == 0) GTEST_SKIP() << "run by RunningCopy";
    const HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 60000), WAIT_OBJECT_0);
    CloseHandle(event);
}

// A copy of this program runs from a.exe of each case: the install sets the
// real running file aside.
class RunningCopyOfAExe : public ProgramRun {
public:
    explicit RunningCopyOfAExe(const std::string& path) : copy_(path) {}
    bool Started() { return copy_.Started(); }
    DWORD Failure() const { return copy_.Failure(); }
    void End() override { copy_.End(); }

private:
    RunningCopy copy_;
};

TEST(RunningFile, StoppedDeadAtAnyCallALaterStartFindsTheOldTreeOrTheNew) {
    KillAtEveryCallWhileAExeRuns(false, [](InstallCase& install, MemoryInstallFiles*) {
        const std::string running = install.app / "a.exe";
        std::unique_ptr<RunningCopyOfAExe> program(new RunningCopyOfAExe(running));
        if (!program->Started()) {
            ADD_FAILURE() << "a.exe does not start (error " << program->Failure() << ")";
            return std::unique_ptr<ProgramRun>();
        }
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        while (!platform::KeepsRunningFileInPlace(running) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!platform::KeepsRunningFileInPlace(running)) {
            ADD_FAILURE() << "a.exe is not seen running within 10 s";
            return std::unique_ptr<ProgramRun>();
        }
        EXPECT_FALSE(platform::IsHeldOpen(running)) << "a running program's file is not held: it is set aside";
        return std::unique_ptr<ProgramRun>(std::move(program));
    });
}

// Names that differ only in case are one file here: the later item wins,
// even when the earlier takes far longer to write.
TEST_F(Install, OfNamesDifferingInCaseTheLaterItemWins) {
    const std::string archive = app / "package.zip";
    WriteZip(archive, {TestZipItem("Data/A.txt", std::string(48u << 20, 'e')), TestZipItem("data/a.TXT", "later")});
    const std::string base = app / "out";

    ASSERT_TRUE(UnpackArchive(archive, base));

    EXPECT_EQ(ReadAll(base + "/data/a.txt"), "later");
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((base + "\\Data\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int files = 0;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++files;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    EXPECT_EQ(files, 1);
}
