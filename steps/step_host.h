#pragma once
// What a step operation may use of the update window: the job, the two
// reporting calls, the log and the transition. The window implements it;
// step tests pass a recording host.

#include <cstdint>
#include <string>

#include "log/logger.h"
#include "steps/update_job.h"

class IStepHost {
public:
    virtual ~IStepHost() = default;
    virtual UpdateJob& Job() = 0;
    // Shows the text on the status line and logs it at LOG_INFO.
    virtual void showMessage(const std::string& text) = 0;
    // Shows "에러 - " + text on the status line and logs that at LOG_ERROR.
    virtual void showError(const std::string& text) = 0;
    // Where the reports go; a step writes the lines it only logs there.
    virtual Logger& Log() = 0;
    // Records the next step, moves the progress bar to step - 1, arms the timer.
    virtual void AdvanceTo(int32_t step) = 0;
    // Asks the update window to close after the current step.
    virtual void PostClose() = 0;
};
