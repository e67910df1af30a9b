#include "steps/install_files.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "log/log_functions.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "res/window_texts.h"
#include "steps/count_progress.h"
#include "steps/delta_update.h"
#include "steps/install_tree.h"
#include "steps/release_record.h"

namespace {

const char* const kFunction = LogFunctionName(LogFunction::InstallFiles);

// A program that is still closing lets go of its files within seconds.
// The same wait holds for a file that a failed install's roll-back meets.
constexpr auto kHeldWait = std::chrono::seconds(10);

// The first of targets that a program holds open, or none (end).
std::vector<std::string>::const_iterator FirstHeld(IInstallFileOps& ops, const std::vector<std::string>& targets) {
    return std::find_if(targets.begin(), targets.end(), [&ops](const std::string& path) { return ops.IsHeldOpen(path); });
}

// True once none of targets is held open, false when one still is at the
// end of the wait or the run is to stop.
bool WaitUntilFree(IStepHost& host, const std::vector<std::string>& targets) {
    const auto deadline = std::chrono::steady_clock::now() + kHeldWait;
    for (;;) {
        if (FirstHeld(host.InstallFileOps(), targets) == targets.end()) return true;
        if (host.StopRequested() || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kHeldPoll);
    }
}

// Nothing was touched: said in the log, and shown.
StepOutcome Refuse(IStepHost& host, const std::string& why) {
    host.Log().write(kFunction, __LINE__, LOG_ERROR, ("install refused : " + why).c_str());
    host.showError(res::WindowText(res::Text::NotDownloaded));
    return StepOutcome::Stop;
}

}  // namespace

StepOutcome InstallFiles(IStepHost& host) {
    const std::string source = UnpackedFolder(host.Job());
    const std::string& target = host.Job().appFolder;
    IInstallFileOps& ops = host.InstallFileOps();
    if (!ops.Exists(source) || !ops.Exists(target)) {
        host.showError(res::WindowText(res::Text::NotDownloaded));
        return StepOutcome::Stop;
    }
    // The record of a signed release goes in with its files, in one journal.
    if (host.Job().release && !PutReleaseRecord(source, host.Job().release->text)) {
        return Refuse(host, "cannot write the release record into " + source);
    }
    // A program that is closing gets its seconds to let go of its files
    // before the install's own checks find them held.
    std::vector<std::string> targets;
    if (!ListTargets(ops, source, target, targets)) return Refuse(host, "a folder to install into is a link");
    if (!WaitUntilFree(host, targets)) {
        const auto held = FirstHeld(ops, targets);
        return Refuse(host, held != targets.end() ? "held open: " + *held : "stopped while waiting for held files");
    }
    CountProgress progress(host, CountFiles(ops, source));
    uint64_t done = 0;
    std::string reason;
    InstallOptions options;
    options.installed = [&] { progress.Done(++done); };
    options.heldWait = kHeldWait;
    const InstallResult result =
        InstallTree(ops, {source, target, host.Job().workFolder}, options, &reason);
    if (result == InstallResult::Installed) return StepOutcome::Next;
    const char* what = result == InstallResult::Refused      ? "install refused : "
                       : result == InstallResult::RolledBack ? "install rolled back : "
                                                             : "install not rolled back, kept for the next start : ";
    host.Log().write(kFunction, __LINE__, LOG_ERROR, (what + reason).c_str());
    host.showError(res::WindowText(res::Text::NotDownloaded));
    return StepOutcome::Stop;
}

StepOutcome RecoverEarlierInstall(IStepHost& host) {
    const UpdateJob& job = host.Job();
    const RecoveryResult result = RecoverInstall(host.InstallFileOps(), job.appFolder, job.workFolder);
    // The file an update set aside because it was running then (this
    // program's own) goes once no journal may still need it.
    if (result != RecoveryResult::Failed) host.InstallFileOps().RemoveSetAside(platform::ExecutablePath());
    switch (result) {
    case RecoveryResult::Nothing:
        return StepOutcome::Next;
    case RecoveryResult::RolledBack:
        host.Log().write(kFunction, __LINE__, LOG_INFO, "recovery : unfinished install rolled back");
        return StepOutcome::Next;
    case RecoveryResult::Finished:
        host.Log().write(kFunction, __LINE__, LOG_INFO, "recovery : finished install completed");
        return StepOutcome::Next;
    case RecoveryResult::Failed:
        break;
    }
    // The work folder keeps the journal and the old files: nothing may remove them.
    host.Log().write(kFunction, __LINE__, LOG_ERROR,
                     ("recovery failed : the install journal in " + job.workFolder + " cannot be carried out").c_str());
    host.showError(res::WindowText(res::Text::NotDownloaded));
    return StepOutcome::Stop;
}

namespace {

// The files of folder and below, as the install walks them.
uint64_t CountContents(IInstallFileOps& ops, const std::string& folder) {
    std::vector<InstallEntry> entries;
    if (!ops.ListFolder(folder, entries)) return 0;
    uint64_t count = 0;
    for (const InstallEntry& entry : entries) {
        const std::string path = platform::JoinPath(folder, entry.name);
        if (!platform::FitsPathLimit(path)) continue;
        if (!entry.isFolder) {
            ++count;
            continue;
        }
        if (platform::FitsListingLimit(path)) count += CountContents(ops, path);
    }
    return count;
}

// The targets of the files of folder source and below, as the install walks
// them; false when a folder among them is a link.
bool ListContents(IInstallFileOps& ops, const std::string& source, const std::string& target,
                  std::vector<std::string>& targets) {
    std::vector<InstallEntry> entries;
    if (!ops.ListFolder(source, entries)) return true;  // the install finds it so
    for (const InstallEntry& entry : entries) {
        const std::string sourceEntry = platform::JoinPath(source, entry.name);
        const std::string targetEntry = platform::JoinPath(target, entry.name);
        if (!platform::FitsPathLimit(sourceEntry) || !platform::FitsPathLimit(targetEntry)) continue;
        if (!entry.isFolder) {
            targets.push_back(targetEntry);
            continue;
        }
        if (!platform::FitsListingLimit(sourceEntry)) continue;
        if (ops.IsLink(targetEntry)) return false;
        if (!ListContents(ops, sourceEntry, targetEntry, targets)) return false;
    }
    return true;
}

}  // namespace

bool ListTargets(IInstallFileOps& ops, const std::string& source, const std::string& target,
                 std::vector<std::string>& targets) {
    return !platform::FitsListingLimit(source) || ListContents(ops, source, target, targets);
}

uint64_t CountFiles(IInstallFileOps& ops, const std::string& folder) {
    return platform::FitsListingLimit(folder) ? CountContents(ops, folder) : 0;
}
