#pragma once
// A step host that records what a step shows; its log goes to the logger
// the test gives, if any, and the install's files to the layer it gives.

#include <atomic>
#include <string>
#include <vector>

#include "steps/step_host.h"

struct RecordingHost : IStepHost, ILog {
    UpdateJob job;
    std::vector<std::string> messages;       // showMessage texts
    std::vector<std::string> errors;         // showError texts, without the prefix
    std::vector<std::string> progressTexts;  // ShowProgressText texts
    std::atomic<bool> stop{false};
    ILog* log = nullptr;                     // null: lines are dropped
    IInstallFileOps* files = nullptr;        // null: the system's

    UpdateJob& Job() override { return job; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showError(const std::string& text) override { errors.push_back(text); }
    void ShowProgressText(const std::string& text) override { progressTexts.push_back(text); }
    ILog& Log() override { return *this; }
    const std::atomic<bool>& StopRequested() override { return stop; }
    IInstallFileOps& InstallFileOps() override { return files != nullptr ? *files : SystemInstallFileOps(); }
    void write(const char* function, int line, int level, const char* message) override {
        if (log != nullptr) log->write(function, line, level, message);
    }
};
