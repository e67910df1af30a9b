#include "app/updater_dialog.h"

#include <utility>

#include "platform/file_system.h"
#include "platform/path.h"
#include "res/window_texts.h"
#include "steps/server_url.h"
#include "steps/step_guard.h"
#include "steps/update_settings.h"

CVelmoraUpdaterDlg::CVelmoraUpdaterDlg(platform::IUpdateWindow& window,
                                       std::vector<std::string> arguments,
                                       std::string executablePath, ILog& log)
    : window_(window),
      arguments_(std::move(arguments)),
      executablePath_(std::move(executablePath)),
      sequencer_(window, log) {}

bool CVelmoraUpdaterDlg::OnInitDialog() {
    InitJob();
    window_.SetStatusText(res::WindowText(res::Text::PleaseWait));  // shown, not logged
    window_.SetProgressRange(0, PROGRESS_LAST);
    if (Job().serverUrl.empty()) {
        showError(res::WindowText(res::Text::InvalidArguments));
        return true;
    }
    Job().step = STEP_QUERY_VERSION;
    window_.SetProgressPos(0);
    window_.SetTimer(IDT_STEP, STEP_DELAY_MS);
    return true;
}

void CVelmoraUpdaterDlg::InitJob() {
    UpdateJob& job = Job();
    // Program name, server address, target program; any other count leaves serverUrl empty, which
    // OnInitDialog reports.
    if (arguments_.size() == 3) {
        // Read once: p://h:1/x/y -> scheme p (plain HTTP), host h, port 1. An
        // address without "://" or a host is invalid (serverUrl stays empty).
        SetServer(job, arguments_[1]);
        job.targetProgram = arguments_[2];
    }
    job.appFolder = platform::FolderOf(executablePath_);
    job.workFolder = platform::JoinPath(job.appFolder, "PatchTemp");
    job.publicKey = ReadPublicKey(job.appFolder);
    job.retries = ReadRetries(job.appFolder);
}

void CVelmoraUpdaterDlg::OnTimer(unsigned /*id*/) {
    // Makes the timer fire once per step; AdvanceTo arms it again when another tick is due.
    window_.KillTimer(IDT_STEP);
    sequencer_.RunStep();
}

void CVelmoraUpdaterDlg::OnSysCommand(unsigned id) {
    // Windows uses the low four bits of a system command itself, so they are cleared first: 0x13
    // becomes 0x10.
    if ((id & ~0xFu) == res::IDM_ABOUTBOX) window_.RunAboutBox();
}

void CVelmoraUpdaterDlg::OnUncaught(std::exception_ptr caught) noexcept {
    ShowCaught(caught, [this](const std::string& text) { showError(text); });
}
