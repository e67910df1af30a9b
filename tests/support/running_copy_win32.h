#pragma once
// A copy of this test program, started under another name with one test of
// it selected that runs until it is let go: a running application's file,
// mapped by the system as a running program's is.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/file_system.h"
#include "support/copy_of_this_program_win32.h"

// The copy's side, a test of the program that uses this: it waits (at most
// a minute) for the event named in kRunUntilVariable, and skips without one.
constexpr char kRunUntilVariable[] = "VELMORA_RUN_UNTIL";
constexpr char kRunUntilTest[] = "RunningCopy.RunsUntilLetGo";

class RunningCopy {
public:
    explicit RunningCopy(const std::string& path) {
        static std::atomic<int> made{0};
        const std::string name =
            "velmora-running-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
        event_ = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
        if (event_ != nullptr && CopyFileA(platform::ExecutablePath().c_str(), path.c_str(), FALSE)) {
            process_ = StartCopyOfThisProgram(path, kRunUntilTest, kRunUntilVariable, name);
        }
        if (process_ == nullptr) failure_ = GetLastError();
    }
    ~RunningCopy() {
        End();
        if (event_ != nullptr) CloseHandle(event_);
    }
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    bool Started() const { return process_ != nullptr; }
    // Why it did not start: the system's error code.
    DWORD Failure() const { return failure_; }

    // Lets it go and waits (at most 30 s) until it has ended.
    void End() {
        if (process_ == nullptr) return;
        SetEvent(event_);
        const DWORD waited = WaitForSingleObject(process_, 30000);
        if (waited != WAIT_OBJECT_0) TerminateProcess(process_, 1);
        CloseHandle(process_);
        process_ = nullptr;
        EXPECT_EQ(waited, WAIT_OBJECT_0) << "the running copy did not end within 30 s";
    }

private:
    HANDLE event_ = nullptr;
    HANDLE process_ = nullptr;
    DWORD failure_ = 0;
};
