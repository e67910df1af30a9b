#include "app/update_sequencer.h"

#include <utility>

#include "log/log_functions.h"
#include "res/window_texts.h"

// The step's side of the window: every call is carried over to the window's
// thread and takes effect there, after the calls made before it.
class UpdateSequencer::WorkerHost : public IStepHost, public ILog {
public:
    WorkerHost(UpdateSequencer& sequencer, UpdateJob& job) : sequencer_(sequencer), job_(job) {}

    UpdateJob& Job() override { return job_; }
    void showMessage(const std::string& text) override {
        OnWindow([text](UpdateSequencer& on) { on.showMessage(text); });
    }
    void showError(const std::string& text) override {
        OnWindow([text](UpdateSequencer& on) { on.showError(text); });
    }
    void ShowProgressText(const std::string& text) override {
        OnWindow([text](UpdateSequencer& on) { on.window_.SetProgressText(text); });
    }
    ILog& Log() override { return *this; }
    const std::atomic<bool>& StopRequested() override { return sequencer_.stop_; }

    // A line of the step's own, written in its turn with the reports.
    void write(const char* function, int line, int level, const char* message) override {
        // Copies both strings, as the caller's pointers need not outlive this call; null becomes
        // empty because std::string must not be built from null.
        OnWindow([function = std::string(function ? function : ""), line, level,
                  message = std::string(message ? message : "")](UpdateSequencer& on) {
            on.log_.write(function.c_str(), line, level, message.c_str());
        });
    }

private:
    template <class Call>
    void OnWindow(Call call) {
        // Captures the sequencer, not this: the host is a local of the worker's task and may be
        // gone when the call runs.
        UpdateSequencer& sequencer = sequencer_;
        sequencer.window_.Invoke([&sequencer, call] { call(sequencer); });
    }

    UpdateSequencer& sequencer_;
    UpdateJob& job_;
};

UpdateSequencer::UpdateSequencer(platform::IUpdateWindow& window, ILog& log)
    : window_(window), log_(log), steps_(UpdateSequence()) {}

UpdateSequencer::~UpdateSequencer() = default;

const StepRow* UpdateSequencer::Row(int32_t step) const {
    for (const StepRow& row : steps_) {
        if (row.step == step) return &row;
    }
    return nullptr;
}

void UpdateSequencer::RunStep() {
    if (StepRunning()) return;
    if (job_.step == STEP_FAILED) {
        // Keep whatever the failed step showed; say something only if nothing is there.
        if (window_.GetStatusTextLength() == 0) showMessage(res::WindowText(res::Text::Failed));
        return;
    }
    const StepRow* row = Row(job_.step);
    if (row == nullptr) return;
    if (row->text != nullptr) showMessage(row->text);
    worker_.Run([this, row, job = std::move(job_)]() mutable {
        WorkerHost host(*this, job);
        const StepOutcome outcome = RunGuarded(row->work, host);
        window_.Invoke([this, row, outcome, job = std::move(job)]() mutable {
            Finish(*row, outcome, std::move(job));
        });
    });
    // Only once the worker has it: a step that never started cannot hold
    // the close back. Its end comes later, through the window's thread.
    running_ = row->step;
}

void UpdateSequencer::Finish(const StepRow& row, StepOutcome outcome, UpdateJob job) {
    job_ = std::move(job);
    running_ = STEP_IDLE;
    window_.SetProgressText("");
    // Comes before the outcome, so a step that ended with Next starts no successor once closing
    // was asked for.
    if (closing_) {
        window_.PostClose();
        return;
    }
    switch (outcome) {
    case StepOutcome::Next:
        AdvanceTo(row.next);
        break;
    case StepOutcome::Fail:
        AdvanceTo(STEP_FAILED);
        break;
    case StepOutcome::Close:
        window_.PostClose();
        break;
    // No timer is armed: the window stays open as it is until the user closes it.
    case StepOutcome::Stop:
        break;
    }
}

bool UpdateSequencer::RequestClose() {
    if (!StepRunning()) return true;
    closing_ = true;
    // The steps that wait for the network end at once; the others are short.
    if (running_ == STEP_DOWNLOAD || running_ == STEP_QUERY_VERSION) stop_ = true;
    return false;
}

void UpdateSequencer::showMessage(const std::string& text) {
    window_.SetStatusText(text);
    log_.write(LogFunctionName(LogFunction::ShowMessage), __LINE__, LOG_INFO, text.c_str());
}

void UpdateSequencer::showError(const std::string& text) {
    const std::string shown = res::WindowText(res::Text::ErrorPrefix) + text;
    window_.SetStatusText(shown);
    log_.write(LogFunctionName(LogFunction::ShowError), __LINE__, LOG_ERROR, shown.c_str());
}

void UpdateSequencer::AdvanceTo(int32_t step) {
    job_.step = step;
    // Step 1 gives 0 and step 7 gives 6; the failure end, step 8, fills the bar at 7.
    window_.SetProgressPos(step - 1);
    window_.SetTimer(IDT_STEP, STEP_DELAY_MS);
}
