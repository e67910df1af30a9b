#include "app/update_sequence.h"

#include "res/window_texts.h"
#include "steps/download_package.h"
#include "steps/install_files.h"
#include "steps/query_version.h"
#include "steps/relaunch.h"
#include "steps/unpack_package.h"
#include "steps/work_folder.h"

namespace {

// A reply that names no package ends the run at the failure end. An install
// that a crash broke off is seen to first, also when the server is gone.
StepOutcome AskForThePackage(IStepHost& host) {
    const StepOutcome recovered = RecoverEarlierInstall(host);
    if (recovered != StepOutcome::Next) return recovered;
    UpdateJob& job = host.Job();
    std::pair<std::string, std::string> package = QueryVersion(host, job.targetProgram);
    job.packageFolder = package.first;
    job.packageFile = package.second;
    return job.packageFile.empty() ? StepOutcome::Fail : StepOutcome::Next;
}

StepOutcome FetchThePackage(IStepHost& host) {
    const UpdateJob& job = host.Job();
    if (job.packageFile.empty()) return StepOutcome::Stop;
    return DownloadPackage(host, job.packageFolder, job.packageFile, job.workFolder);
}

}  // namespace

std::vector<StepRow> UpdateSequence() {
    return {
        {STEP_QUERY_VERSION, res::WindowText(res::Text::Preparing), AskForThePackage, STEP_PREPARE_FOLDER},
        {STEP_PREPARE_FOLDER, nullptr, PrepareWorkFolder, STEP_DOWNLOAD},
        {STEP_DOWNLOAD, res::WindowText(res::Text::Downloading), FetchThePackage, STEP_UNPACK},
        {STEP_UNPACK, res::WindowText(res::Text::Unpacking), UnpackPackage, STEP_INSTALL},
        {STEP_INSTALL, res::WindowText(res::Text::Installing), InstallFiles, STEP_CLEANUP},
        {STEP_CLEANUP, res::WindowText(res::Text::Finishing), RemoveWorkFolder, STEP_FINISH},
        {STEP_FINISH, res::WindowText(res::Text::Done), LaunchTargetAndClose, STEP_IDLE},
    };
}
