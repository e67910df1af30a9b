#include "app/updater_dialog.h"

#include <utility>

#include "app/split_by_string.h"
#include "app/status_texts.h"
#include "log/logger.h"
#include "steps/update_settings.h"

CVelmoraUpdaterDlg::CVelmoraUpdaterDlg(platform::IUpdateWindow& window,
                                       std::vector<std::string> arguments,
                                       std::string executablePath, Logger& log)
    : window_(window),
      log_(log),
      arguments_(std::move(arguments)),
      executablePath_(std::move(executablePath)),
      realSteps_(*this),
      steps_(&realSteps_) {}

bool CVelmoraUpdaterDlg::OnInitDialog() {
    InitJob();
    window_.SetStatusText(TEXT_PLEASE_WAIT);  // shown, not logged
    window_.SetProgressRange(0, PROGRESS_LAST);
    if (job_.serverUrl.empty()) {
        showError(TEXT_INVALID_ARGUMENTS);
        return true;
    }
    job_.step = STEP_QUERY_VERSION;
    window_.SetProgressPos(0);
    window_.SetTimer(IDT_STEP, STEP_DELAY_MS);
    return true;
}

void CVelmoraUpdaterDlg::InitJob() {
    if (arguments_.size() == 3) {
        const std::vector<std::string> afterScheme = SplitByString(arguments_[1], "//");
        // p://h:1/x/y -> h:1. Without "//" there is no host: the address is invalid.
        if (afterScheme.size() >= 2) {
            job_.serverUrl = arguments_[1];
            job_.serverHost = SplitByString(afterScheme[1], "/")[0];
        }
        job_.targetProgram = arguments_[2];
    }
    const size_t cut = executablePath_.find_last_of("\\/");
    job_.appFolder = cut == std::string::npos ? std::string() : executablePath_.substr(0, cut);
    job_.workFolder = job_.appFolder + "\\PatchTemp";
    job_.publicKey = ReadPublicKey(job_.appFolder);
}

void CVelmoraUpdaterDlg::OnTimer(unsigned /*id*/) {
    window_.KillTimer(IDT_STEP);
    RunStep();
}

void CVelmoraUpdaterDlg::OnSysCommand(unsigned id) {
    if ((id & ~0xFu) == res::IDM_ABOUTBOX) window_.RunAboutBox();
}

void CVelmoraUpdaterDlg::RunStep() {
    switch (job_.step) {
    case STEP_QUERY_VERSION: {
        showMessage(TEXT_PREPARING);
        std::pair<std::string, std::string> package = steps_->QueryVersion(job_.targetProgram);
        job_.packageFolder = package.first;
        job_.packageFile = package.second;
        AdvanceTo(job_.packageFile.empty() ? STEP_FAILED : STEP_PREPARE_FOLDER);
        break;
    }
    case STEP_PREPARE_FOLDER:
        steps_->PrepareWorkFolder();
        break;
    case STEP_DOWNLOAD:
        showMessage(TEXT_DOWNLOADING);
        if (job_.packageFile.empty()) return;
        steps_->DownloadPackage(job_.packageFolder, job_.packageFile, job_.workFolder);
        break;
    case STEP_UNPACK:
        showMessage(TEXT_UNPACKING);
        steps_->UnpackPackage();
        break;
    case STEP_INSTALL:
        showMessage(TEXT_INSTALLING);
        steps_->InstallFiles();
        break;
    case STEP_CLEANUP:
        showMessage(TEXT_FINISHING);
        steps_->RemoveWorkFolder();
        break;
    case STEP_FINISH:
        showMessage(TEXT_DONE);
        steps_->LaunchTargetAndClose();
        break;
    case STEP_FAILED:
        // Keep whatever the failed step showed; say something only if nothing is there.
        if (window_.GetStatusTextLength() == 0) showMessage(TEXT_FAILED);
        break;
    default:
        break;
    }
}

void CVelmoraUpdaterDlg::showMessage(const std::string& text) {
    window_.SetStatusText(text);
    log_.write("CVelmoraUpdaterDlg::showMessage", __LINE__, LOG_INFO, text.c_str());
}

void CVelmoraUpdaterDlg::showError(const std::string& text) {
    const std::string shown = TEXT_ERROR_PREFIX + text;
    window_.SetStatusText(shown);
    log_.write("CVelmoraUpdaterDlg::showError", __LINE__, LOG_ERROR, shown.c_str());
}

void CVelmoraUpdaterDlg::AdvanceTo(int32_t step) {
    job_.step = step;
    window_.SetProgressPos(step - 1);
    window_.SetTimer(IDT_STEP, STEP_DELAY_MS);
}

void CVelmoraUpdaterDlg::PostClose() { window_.PostClose(); }
