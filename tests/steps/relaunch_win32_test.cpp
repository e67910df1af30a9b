// Starting the updated program on Windows: whatever it is, it opens as the
// shell's "open" opens it.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "platform/file_system.h"
#include "steps/relaunch.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

namespace {

constexpr char kMarkVariable[] = "VELMORA_RELAUNCH_MARK";

// A copy of this program, started by the shell as the updated program,
// leaves its mark and ends before any test runs.
const bool kStartedAsTheProgram = [] {
    char mark[MAX_PATH * 4] = {};
    if (GetEnvironmentVariableA(kMarkVariable, mark, sizeof mark) == 0) return false;
    std::ofstream(mark, std::ios::binary) << "started";
    ExitProcess(0);
}();

// A file type of the test's own whose "open" leaves a mark beside the
// document: the user's, as Windows reads it, and the machine's, the only
// one that Wine reads (the test's Wine prefix is its own).
void RegisterDocumentType(HKEY root) {
    const auto set = [root](const char* key, const std::string& value) {
        HKEY opened = nullptr;
        ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(opened);
    };
    set("Software\\Classes\\.velmoradoc", "VelmoraTest.Document");
    set("Software\\Classes\\VelmoraTest.Document\\shell\\open\\command",
        "cmd.exe /c echo opened> \"%1.mark\"");
}

// True once state holds, false if it still does not after the bound.
template <class State>
bool WaitUntil(State state, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!state()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Gone with all in it; a program still running there holds its files.
bool Removed(const std::string& folder) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return !platform::PathExists(folder);
}

struct Launch {
    const char* program;  // as the command line names it
    const char* mark;     // what it leaves once started
};

class LaunchOnWindows : public testing::TestWithParam<Launch> {};

TEST_P(LaunchOnWindows, OpensAsTheShellDoes) {
    ASSERT_FALSE(kStartedAsTheProgram);
    const Launch& launch = GetParam();
    TempFolder app;
    ASSERT_TRUE(CopyFileA(platform::ExecutablePath().c_str(), (app / "Velmora App.exe").c_str(), FALSE));
    app.Write("start app.cmd", "@echo started> \"%~dp0cmd.mark\"\r\n");
    app.Write("notes.velmoradoc", "a document");
    RegisterDocumentType(HKEY_CURRENT_USER);
    if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr) {
        RegisterDocumentType(HKEY_LOCAL_MACHINE);
    }
    SetEnvironmentVariableA(kMarkVariable, (app / "exe.mark").c_str());

    RecordingHost host;
    host.job.appFolder = app.path();
    host.job.targetProgram = launch.program;
    const StepOutcome outcome = LaunchTargetAndClose(host);
    SetEnvironmentVariableA(kMarkVariable, nullptr);

    EXPECT_EQ(outcome, StepOutcome::Close);
    const std::string mark = app / launch.mark;
    EXPECT_TRUE(WaitUntil([&] { return platform::PathExists(mark); }, std::chrono::seconds(20)))
        << launch.program << " was not opened";
    // What was started lets go of the folder before the test ends.
    EXPECT_TRUE(WaitUntil([&] { return Removed(app.path()); }, std::chrono::seconds(20)))
        << launch.program << " still holds " << app.path();
}

INSTANTIATE_TEST_SUITE_P(Programs, LaunchOnWindows,
                         testing::Values(Launch{"Velmora App.exe", "exe.mark"},
                                         Launch{"start app.cmd", "cmd.mark"},
                                         Launch{"notes.velmoradoc", "notes.velmoradoc.mark"}),
                         [](const testing::TestParamInfo<Launch>& info) {
                             const std::string name = info.param.program;
                             return name.substr(name.rfind('.') + 1);
                         });

// A document that nothing opens: the updater closes at once all the same,
// with no message box of the shell's to hold it.
TEST(LaunchOnWindows, ADocumentNothingOpensStillClosesAtOnce) {
    ASSERT_FALSE(kStartedAsTheProgram);
    TempFolder app;
    app.Write("notes.velmoranothing", "a document of no known type");
    RecordingHost host;
    host.job.appFolder = app.path();
    host.job.targetProgram = "notes.velmoranothing";
    auto launched = std::async(std::launch::async, [&host] { return LaunchTargetAndClose(host); });
    ASSERT_EQ(launched.wait_for(std::chrono::seconds(15)), std::future_status::ready)
        << "the shell held the closing updater";
    EXPECT_EQ(launched.get(), StepOutcome::Close);
}

}  // namespace
