#pragma once
// A step host that records what a step shows and where it goes next.

#include <string>
#include <vector>

#include "steps/step_host.h"
#include "support/log_tail.h"

struct RecordingHost : IStepHost {
    UpdateJob job;
    std::vector<std::string> messages;  // showMessage texts
    std::vector<std::string> errors;    // showError texts, without the prefix
    std::vector<int> advances;          // AdvanceTo arguments
    int closeRequests = 0;
    PrivateLog log;                     // what the step only logs: log.tail.Lines()

    UpdateJob& Job() override { return job; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showError(const std::string& text) override { errors.push_back(text); }
    Logger& Log() override { return log.logger; }
    void AdvanceTo(int32_t step) override {
        job.step = step;
        advances.push_back(step);
    }
    void PostClose() override { ++closeRequests; }
};
