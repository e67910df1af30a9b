#pragma once
// Drives the real dialog from its own timer: each tick runs the next action
// of a script, as the update logic runs one step a tick. An action returns
// false to be tried again on the next tick; a watchdog ends a stuck script.
// Actions run on the window's thread, so they never wait for the window
// (for its map, its focus): a wait there holds back what it waits for.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/update_dialog.h"

class ScriptedHandler : public platform::IDialogHandler {
public:
    using Action = std::function<bool()>;
    static constexpr unsigned kScriptTimer = 1;
    static constexpr unsigned kWatchdog = 99;
    static constexpr unsigned kTickMs = 50;

    ScriptedHandler(platform::UpdateDialog& dialog, std::vector<Action> script)
        : dialog_(dialog), script_(std::move(script)) {
        dialog_.SetHandler(this);
    }

    std::function<void()> onInit;                  // before the window shows
    std::function<void(unsigned)> onSysCommand;
    std::function<void(unsigned)> onTimer;         // ticks of the test's other timers

    bool OnInitDialog() override {
        if (onInit) onInit();
        dialog_.SetTimer(kScriptTimer, kTickMs);
        dialog_.SetTimer(kWatchdog, 20000);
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
            dialog_.PostClose();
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

    bool Finished() const { return next_ == script_.size(); }
    int Ticks() const { return ticks_; }
    std::vector<unsigned> sysCommands;

private:
    platform::UpdateDialog& dialog_;
    std::vector<Action> script_;
    size_t next_ = 0;
    int ticks_ = 0;
};
