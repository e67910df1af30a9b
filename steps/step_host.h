#pragma once
// What a step's work may use while it runs on the worker: the job, which it
// owns until it returns, the two reporting calls, the bar's text, the log,
// the user's request to stop and the network. The sequencer carries each
// report over to the window's thread, in order; step tests pass a recording
// host, and a scripted network where they want no server.

#include <atomic>
#include <chrono>
#include <string>

#include "log/logger.h"
#include "net/http.h"
#include "steps/install_file_ops.h"
#include "steps/update_job.h"

// How a step's work ended; the sequencer's table says where each one leads.
enum class StepOutcome {
    Next,   // go on to the step the table names
    Stop,   // stay at this step, its error already shown; the window stays open
    Fail,   // go to the failure end, which keeps what was shown
    Close,  // the run is over: the window closes
};

class IStepHost {
public:
    virtual ~IStepHost() = default;
    virtual UpdateJob& Job() = 0;
    // Shows the text on the status line and logs it at LOG_INFO.
    virtual void showMessage(const std::string& text) = 0;
    // Shows "에러 - " + text on the status line and logs that at LOG_ERROR.
    virtual void showError(const std::string& text) = 0;
    // The progress bar's own text (CP949), e.g. "1200 / 5000"; "" clears it.
    virtual void ShowProgressText(const std::string& text) = 0;
    // Where the step's own lines go (the version request logs through it).
    virtual ILog& Log() = 0;
    // Set when the user has asked to stop; the query and the download (and
    // their waits before a retry) look at it, an install never.
    virtual const std::atomic<bool>& StopRequested() = 0;
    // Every request of the steps goes through it: the system's unless the
    // host gives another.
    virtual platform::IHttpTransport& Http() { return platform::SystemTransport(); }
    // The pause before a request is tried again: false, at once (within
    // 50 ms), when StopRequested is set meanwhile. Tests' hosts need not wait.
    // The delta's requests call it from several threads at once.
    virtual bool PauseBeforeRetry(std::chrono::milliseconds wait);
    // What the install and the recovery at start-up read and change on the
    // disk: the system's unless the host gives another.
    virtual IInstallFileOps& InstallFileOps() { return SystemInstallFileOps(); }
};
