#pragma once
// The update window's handler: fills the job from the command line, starts
// the sequence and passes the window's ticks, commands and close requests on
// to it. It knows the window only through IUpdateWindow, so tests drive it by hand.

#include <exception>
#include <string>
#include <vector>

#include "app/update_sequencer.h"
#include "log/logger.h"
#include "platform/update_window.h"
#include "res/resource.h"

class CVelmoraUpdaterDlg : public platform::IDialogHandler {
public:
    // arguments: the whole command line, program name first. Reports go to log.
    CVelmoraUpdaterDlg(platform::IUpdateWindow& window, std::vector<std::string> arguments,
                       std::string executablePath, ILog& log);

    // Replaces the real steps; for tests. Before the first tick.
    void UseSteps(std::vector<StepRow> steps) { sequencer_.UseSteps(std::move(steps)); }

    // IDialogHandler
    bool OnInitDialog() override;
    void OnTimer(unsigned id) override;
    void OnSysCommand(unsigned id) override;
    bool OnCloseRequest() override { return sequencer_.RequestClose(); }
    // Shown and logged as a step's exception is: the run stays where it was.
    void OnUncaught(std::exception_ptr caught) noexcept override;

    UpdateJob& Job() { return sequencer_.Job(); }
    bool StepRunning() const { return sequencer_.StepRunning(); }
    void showMessage(const std::string& text) { sequencer_.showMessage(text); }
    void showError(const std::string& text) { sequencer_.showError(text); }

private:
    void InitJob();

    platform::IUpdateWindow& window_;
    std::vector<std::string> arguments_;
    std::string executablePath_;
    UpdateSequencer sequencer_;
};
