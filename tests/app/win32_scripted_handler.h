#pragma once
// Drives the real Win32 dialog from its own timer: each tick runs the next
// action of a script, as the update logic runs one step a tick. An action
// returns false to be tried again on the next tick. Actions run on the
// window's thread, so they read the window directly and never wait for it.
//
// Two bounds: a watchdog timer ends every modal loop of the thread (the About
// box's too) when the script is stuck, and RunModal gives up on a thread that
// no longer handles its messages at all.

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32_update_window.h"

// What DoModal gives after the watchdog ended the run.
constexpr int kEndedByWatchdog = 99;

// A dialog window of the dialog manager's own class.
inline BOOL CALLBACK CollectDialog(HWND window, LPARAM list) {
    wchar_t kind[16] = {};
    GetClassNameW(window, kind, 16);
    if (std::wstring(kind) == L"#32770") reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// Ends every dialog of this thread, the nested ones first.
inline void EndEveryDialogOfThisThread() {
    std::vector<HWND> dialogs;
    EnumThreadWindows(GetCurrentThreadId(), CollectDialog, reinterpret_cast<LPARAM>(&dialogs));
    for (HWND dialog : dialogs) EndDialog(dialog, kEndedByWatchdog);
}

// DoModal, and the process ends with a message if the thread is not back
// from it within the bound (a loop that no longer dispatches anything).
inline int RunModal(platform::Win32UpdateWindow& dialog, int seconds = 60) {
    std::mutex mutex;
    std::condition_variable done;
    bool returned = false;
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(seconds), [&] { return returned; })) {
            std::fprintf(stderr, "DoModal did not return within %d s: the window's thread is stuck\n", seconds);
            std::fflush(stderr);
            std::_Exit(3);
        }
    });
    SetLastError(0);
    const int result = dialog.DoModal();
    if (result == -1) {
        ADD_FAILURE() << "dialog 102 could not be made (error " << GetLastError()
                      << "); under Wine a window needs an X display or the null graphics driver "
                         "(HKCU\\Software\\Wine\\Drivers, Graphics=x11,null)";
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        returned = true;
    }
    done.notify_one();
    guard.join();
    return result;
}

class ScriptedHandler : public platform::IDialogHandler {
public:
    using Action = std::function<bool()>;
    static constexpr unsigned kScriptTimer = 41;  // 1 is the update's step timer
    static constexpr unsigned kWatchdog = 99;
    static constexpr unsigned kTickMs = 20;

    ScriptedHandler(platform::Win32UpdateWindow& dialog, std::vector<Action> script)
        : dialog_(dialog), script_(std::move(script)) {
        dialog_.SetHandler(this);
    }

    std::function<void()> onInit;                  // before the window shows
    std::function<void(unsigned)> onSysCommand;
    std::function<void(unsigned)> onTimer;         // ticks of the test's other timers
    std::function<bool()> onCloseRequest;          // default: close now

    bool OnInitDialog() override {
        if (onInit) onInit();
        dialog_.SetTimer(kScriptTimer, kTickMs);
        dialog_.SetTimer(kWatchdog, 15000);
        return true;
    }

    void OnTimer(unsigned id) override {
        if (id != kScriptTimer && id != kWatchdog) {
            if (onTimer) onTimer(id);
            return;
        }
        if (id == kWatchdog) {
            ADD_FAILURE() << "stuck at action " << next_ << " of " << script_.size();
            dialog_.KillTimer(kWatchdog);
            EndEveryDialogOfThisThread();
            return;
        }
        ++ticks_;
        dialog_.KillTimer(id);  // one-shot, like the update logic's step timer
        if (next_ < script_.size() && script_[next_]()) ++next_;
        if (next_ < script_.size()) dialog_.SetTimer(id, kTickMs);
    }

    void OnSysCommand(unsigned id) override {
        sysCommands.push_back(id);
        if (onSysCommand) onSysCommand(id);
    }

    bool OnCloseRequest() override {
        ++closeRequests;
        return onCloseRequest ? onCloseRequest() : true;
    }

    bool Finished() const { return next_ == script_.size(); }
    int Ticks() const { return ticks_; }
    std::vector<unsigned> sysCommands;
    int closeRequests = 0;

private:
    platform::Win32UpdateWindow& dialog_;
    std::vector<Action> script_;
    size_t next_ = 0;
    int ticks_ = 0;
};
