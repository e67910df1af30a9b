#pragma once
// The update window's logic: fills the job from the command line, runs one
// step a timer tick and reports through the status line and the log. It
// knows the window only through IUpdateWindow, so tests drive it by hand.

#include <memory>
#include <string>
#include <vector>

#include "log/logger.h"
#include "platform/update_window.h"
#include "res/resource.h"
#include "steps/step_host.h"
#include "steps/update_job.h"
#include "steps/update_steps.h"

constexpr unsigned IDT_STEP = 1;           // the one step timer
constexpr unsigned STEP_DELAY_MS = 1000;   // between the end of a step and the next
constexpr int PROGRESS_LAST = 7;           // progress range is 0..7

class CVelmoraUpdaterDlg : public platform::IDialogHandler, public IStepHost {
public:
    // arguments: the whole command line, program name first. Reports go to log.
    CVelmoraUpdaterDlg(platform::IUpdateWindow& window, std::vector<std::string> arguments,
                       std::string executablePath, Logger& log = TheLogger());

    // Replaces the real steps; for tests. The dialog does not own them.
    void UseSteps(IUpdateSteps& steps) { steps_ = &steps; }

    // IDialogHandler
    bool OnInitDialog() override;
    void OnTimer(unsigned id) override;
    void OnSysCommand(unsigned id) override;

    void RunStep();

    // IStepHost
    UpdateJob& Job() override { return job_; }
    void showMessage(const std::string& text) override;
    void showError(const std::string& text) override;
    Logger& Log() override { return log_; }
    void AdvanceTo(int32_t step) override;
    void PostClose() override;

private:
    void InitJob();

    platform::IUpdateWindow& window_;
    Logger& log_;
    std::vector<std::string> arguments_;
    std::string executablePath_;
    UpdateJob job_;
    UpdateSteps realSteps_;
    IUpdateSteps* steps_;
};
