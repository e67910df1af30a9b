// The durable renames on Windows' own terms: sharing that keeps a file in
// place, and the running program's own file, which may be renamed but not
// replaced.

#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>

#include "platform/durable_files.h"
#include "platform/file_system.h"
#include "support/copy_of_this_program_win32.h"
#include "support/temp_folder.h"

namespace {

// The case's own name in the test's.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

std::wstring Wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string ReadAll(const std::string& path) {
    std::string content;
    return platform::ReadWholeFile(path, content) ? content : "(unreadable)";
}

struct HeldCase {
    const char* name;
    DWORD share;
    bool replaceable;
};
void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

class DurableFilesHeldOpen : public testing::TestWithParam<HeldCase> {};

// A file open without delete sharing can be neither renamed nor replaced
// until it is closed: the check tells beforehand, and a replacement tried
// anyway leaves the old file in place.
TEST_P(DurableFilesHeldOpen, CanReplaceTellsWhatTheReplacementMeets) {
    const HeldCase& c = GetParam();
    TempFolder root;
    root.Write("app.dll", "old");
    root.Write("app.dll.new", "new");
    const HANDLE held = CreateFileW(Wide(root / "app.dll").c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    EXPECT_EQ(platform::CanReplace(root / "app.dll"), c.replaceable);
    const bool replaced = platform::KeepBackup(root / "app.dll", root / "app.dll.bak") &&
                          platform::RenameOver(root / "app.dll.new", root / "app.dll");
    CloseHandle(held);

    EXPECT_EQ(replaced, c.replaceable);
    EXPECT_EQ(ReadAll(root / "app.dll"), c.replaceable ? "new" : "old");
    if (c.replaceable) {
        EXPECT_EQ(ReadAll(root / "app.dll.bak"), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DurableFilesHeldOpen,
                         testing::Values(HeldCase{"WithoutDeleteSharing", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
                                         HeldCase{"WithDeleteSharing",
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true}),
                         CaseName<HeldCase>);

// Run in a copy of this program by the test below, on its own file.
TEST(DurableFilesRunningProgram, ReplacesItsOwnFile) {
    char source[MAX_PATH * 4] = {};
    if (GetEnvironmentVariableA("VELMORA_DURABLE_OWN_SOURCE", source, sizeof source) == 0) {
        GTEST_SKIP() << "run by DurableFilesWin32.ReplacesTheRunningProgramsOwnFile";
    }
    const std::string own = platform::ExecutablePath();
    ASSERT_TRUE(platform::KeepBackup(own, own + ".bak"));
    ASSERT_TRUE(platform::RenameOver(source, own));
    EXPECT_EQ(ReadAll(own), "the new updater");
    EXPECT_FALSE(platform::PathExists(source));
}

TEST(DurableFilesWin32, ReplacesTheRunningProgramsOwnFile) {
    TempFolder root;
    const std::string runner = root / "VelmoraUpdater.exe";
    ASSERT_TRUE(CopyFileA(platform::ExecutablePath().c_str(), runner.c_str(), FALSE));
    const std::string original = ReadAll(runner);
    root.Write("new.exe", "the new updater");

    RunCopyOfThisProgram(runner, "DurableFilesRunningProgram.ReplacesItsOwnFile", "VELMORA_DURABLE_OWN_SOURCE",
                         root / "new.exe");

    EXPECT_EQ(ReadAll(runner), "the new updater");
    EXPECT_TRUE(ReadAll(runner + ".bak") == original) << "the running file kept under the backup name";
}

}  // namespace
