#pragma once
// Runs a copy of this test program with one test of it selected and one
// environment variable set, for what only a running program's own file
// shows. Its report stays out of this one's.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

// Starts the copy with filter selected and variable set to value, its
// output going nowhere; the process's handle, or null when it did not start
// (the reason then in GetLastError).
inline HANDLE StartCopyOfThisProgram(const std::string& copy, const std::string& filter, const char* variable,
                                     const std::string& value) {
    SetEnvironmentVariableA(variable, value.c_str());
    std::string command = "\"" + copy + "\" --gtest_filter=" + filter;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE nowhere = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                       OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nowhere;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    const DWORD error = GetLastError();
    SetEnvironmentVariableA(variable, nullptr);
    CloseHandle(nowhere);
    if (!started) {
        SetLastError(error);
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

// The copy's exit code; fails the test when it does not end within 60 s.
inline void RunCopyOfThisProgram(const std::string& copy, const std::string& filter, const char* variable,
                                 const std::string& value) {
    const HANDLE process = StartCopyOfThisProgram(copy, filter, variable, value);
    ASSERT_NE(process, nullptr) << copy << " did not start (error " << GetLastError() << ")";
    const DWORD waited = WaitForSingleObject(process, 60000);
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the copy did not end within 60 s";
    EXPECT_EQ(code, 0u) << "the copy's own test failed";
}
