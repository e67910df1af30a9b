#pragma once
// Runs the update's table one step a tick. Everything here but the steps'
// work happens on the window's thread: a tick shows the step's text and
// hands the job to the worker; the worker runs the step's work and sends its
// reports and its outcome back to the window's thread, in the order they
// were made, where they take effect. The job belongs to one side at a time.

#include <atomic>
#include <string>
#include <vector>

#include "app/step_worker.h"
#include "app/update_sequence.h"
#include "log/logger.h"
#include "platform/update_window.h"
#include "steps/update_job.h"

constexpr unsigned IDT_STEP = 1;           // the one step timer
constexpr unsigned STEP_DELAY_MS = 1000;   // between the end of a step and the next
constexpr int PROGRESS_LAST = 7;           // progress range is 0..7

class UpdateSequencer {
public:
    UpdateSequencer(platform::IUpdateWindow& window, ILog& log);
    ~UpdateSequencer();  // waits for a running step's work to end

    void UseSteps(std::vector<StepRow> steps) { steps_ = std::move(steps); }

    // The job, while no step runs.
    UpdateJob& Job() { return job_; }
    bool StepRunning() const { return running_ != STEP_IDLE; }

    // Shows the text on the status line and logs it at LOG_INFO.
    void showMessage(const std::string& text);
    // Shows "에러 - " + text on the status line and logs that at LOG_ERROR.
    void showError(const std::string& text);
    // Records the next step, moves the progress bar to step - 1, arms the timer.
    void AdvanceTo(int32_t step);

    // A tick: starts the step the job holds (step 8 and steps outside the
    // table do their little here).
    void RunStep();

    // The user asks to close. True: close now. False: a step is running; no
    // later step runs and the window closes once it has ended (a download
    // is stopped at once; an install runs to its end).
    bool RequestClose();

private:
    class WorkerHost;
    const StepRow* Row(int32_t step) const;
    void Finish(const StepRow& row, StepOutcome outcome, UpdateJob job);

    platform::IUpdateWindow& window_;
    ILog& log_;
    std::vector<StepRow> steps_;
    UpdateJob job_;
    int32_t running_ = STEP_IDLE;  // the step whose work the worker has
    bool closing_ = false;
    std::atomic<bool> stop_{false};
    StepWorker worker_;  // last: its thread ends before the rest goes
};
