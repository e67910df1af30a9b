#pragma once
// Drives the real update window from its own timer: each tick runs the next
// action of a script, as the update logic runs one step a tick. An action
// returns false to be tried again on the next tick; a watchdog fails and ends
// a stuck script, also behind an open About box.
// Actions run on the window's thread, so they read the window directly and
// never wait for it (for its map, its focus): a wait there holds back what
// it waits for.

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/window_system.h"
#include "window_driver.h"
#include "window_watchdog.h"

class ScriptedHandler : public platform::IDialogHandler {
public:
    using Action = std::function<bool()>;
    static constexpr unsigned kScriptTimer = 41;  // 1 is the update's step timer
    static constexpr unsigned kWatchdog = 99;
    static constexpr unsigned kTickMs = 50;
    static constexpr std::chrono::milliseconds kWatchdogPeriod{20000};

    ScriptedHandler(platform::IModalUpdateWindow& dialog, std::vector<Action> script,
                    std::chrono::milliseconds watchdogPeriod = kWatchdogPeriod)
        : dialog_(dialog), script_(std::move(script)), watchdog_(dialog, kWatchdog, watchdogPeriod) {
        dialog_.SetHandler(this);
    }

    std::function<void()> onInit;                      // before the window shows
    std::function<void(unsigned)> onSysCommand;
    std::function<void(unsigned)> onTimer;             // ticks of the test's other timers
    std::function<bool()> onCloseRequest;              // default: close now
    std::function<void(std::exception_ptr)> onUncaught;  // default: a failure

    bool OnInitDialog() override {
        if (onInit) onInit();
        dialog_.SetTimer(kScriptTimer, kTickMs);
        watchdog_.Arm();
        return true;
    }

    void OnTimer(unsigned id) override {
        if (id != kScriptTimer && id != kWatchdog) {
            if (onTimer) onTimer(id);
            return;
        }
        // Actions count from 1, as a reader counts the script's lines.
        if (watchdog_.OnTimer(id, "stuck at action " + std::to_string(next_ + 1) + " of " +
                                      std::to_string(script_.size()))) {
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

    void OnUncaught(std::exception_ptr caught) noexcept override {
        if (onUncaught) {
            onUncaught(caught);
        } else {
            ADD_FAILURE() << "an exception reached the window";
        }
    }

    bool Finished() const { return next_ == script_.size(); }
    int Ticks() const { return ticks_; }
    std::vector<unsigned> sysCommands;
    int closeRequests = 0;

private:
    platform::IModalUpdateWindow& dialog_;
    std::vector<Action> script_;
    size_t next_ = 0;
    int ticks_ = 0;
    WindowWatchdog watchdog_;
};

// DoModal, failing with the reason when the window could not be made.
inline int RunModal(platform::IModalUpdateWindow& dialog) {
    const int result = dialog.DoModal();
    if (result != -1) return result;
    const std::string why = WhyNoWindow();  // before anything else asks the system
    ADD_FAILURE() << "the update window could not be made: " << why;
    return result;
}
