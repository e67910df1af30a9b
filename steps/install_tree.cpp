#include "steps/install_tree.h"

#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/path.h"
#include "steps/install_journal.h"
#include "steps/install_plan.h"

namespace {

// Where a journal's names lie: its files below the program folder, the
// journal and the backups in the work folder.
struct Places {
    std::string app;
    std::string work;

    std::string Target(const JournalFile& file) const { return platform::JoinPath(app, file.path); }
    std::string Backup(const JournalFile& file, size_t index) const {
        return BackupPath(work, file, index, Target(file));
    }
    std::string Journal() const { return platform::JoinPath(work, kJournalName); }
    std::string Committed() const { return platform::JoinPath(work, kCommittedName); }
    std::string BackupFolder() const { return platform::JoinPath(work, kBackupFolderName); }
    std::string SetAsideList() const { return platform::JoinPath(app, kSetAsideListName); }
};

bool KeepsBackupsInWorkFolder(const Journal& journal) {
    for (const JournalFile& file : journal.files) {
        if (file.action == FileAction::KeepInWork) return true;
    }
    return false;
}

// The folders whose entries the install (or its roll-back) changes, each
// once. The backups' folder comes last: a file that a roll-back puts back
// is on the disk in its own folder before its backup's name is gone.
std::vector<std::string> TouchedFolders(const Places& places, const Journal& journal) {
    std::set<std::string> folders;
    for (const JournalFile& file : journal.files) folders.insert(platform::FolderOf(places.Target(file)));
    for (const std::string& folder : journal.newFolders) {
        folders.insert(platform::FolderOf(platform::JoinPath(places.app, folder)));
    }
    folders.erase(places.BackupFolder());
    std::vector<std::string> touched(folders.begin(), folders.end());
    if (KeepsBackupsInWorkFolder(journal)) touched.push_back(places.BackupFolder());
    return touched;
}

bool SyncFolders(IInstallFileOps& ops, const std::vector<std::string>& folders) {
    bool synced = true;
    for (const std::string& folder : folders) synced = ops.SyncFolder(folder) && synced;
    return synced;
}

// The old file back from backup over target, where it is not back yet.
template <typename Undone>
void PutBack(IInstallFileOps& ops, const std::string& backup, const std::string& target, Undone& undone) {
    if (!ops.Exists(backup)) return;
    if (!ops.RenameOver(backup, target)) {
        undone(false, target);
    } else if (ops.Exists(backup)) {
        // A hard link of the very file it was put back over: the rename did nothing.
        undone(ops.DeleteFileAt(backup), backup);
    }
}

// Puts every old file back and removes what the install added, last change
// first; then the journal goes. Carried out again after a crash in the
// middle, it finds what is done already and goes on: each change is undone
// by looking at what stands, never by remembering. stuck: the first name
// that could not be brought back, when it fails.
bool RollBack(IInstallFileOps& ops, const Places& places, const Journal& journal, std::string& stuck) {
    bool whole = true;
    const auto undone = [&](bool done, const std::string& path) {
        if (!done && whole) stuck = path;
        whole = done && whole;
    };
    for (size_t index = journal.files.size(); index-- > 0;) {
        const JournalFile& file = journal.files[index];
        const std::string target = places.Target(file);
        switch (file.action) {
        case FileAction::Add:
            if (ops.Exists(target)) undone(ops.DeleteFileAt(target), target);
            break;
        case FileAction::KeepInWork:
        case FileAction::KeepBeside:
        case FileAction::SetAside:
            PutBack(ops, places.Backup(file, index), target, undone);
            break;
        }
        if (file.copied && ops.Exists(StagedPath(target))) {
            undone(ops.DeleteFileAt(StagedPath(target)), StagedPath(target));
        }
    }
    for (size_t index = journal.newFolders.size(); index-- > 0;) {
        const std::string folder = platform::JoinPath(places.app, journal.newFolders[index]);
        if (ops.Exists(folder)) undone(ops.RemoveEmptyFolder(folder), folder);
    }
    std::vector<std::string> standing;
    for (const std::string& folder : TouchedFolders(places, journal)) {
        if (ops.Exists(folder)) standing.push_back(folder);  // new folders may be gone or not yet made
    }
    undone(SyncFolders(ops, standing), places.app);
    if (!whole) return false;  // kept while anything is left undone: the next start tries again
    undone(ops.DeleteFileAt(places.Journal()) && ops.SyncFolder(places.work), places.Journal());
    return whole;
}

// Removes the backups that stand beside their targets (the work folder's go
// with it), durably: a backup left behind by a power cut, with no journal
// to name it, would stand in the way of every later install.
bool RemoveBackupsBeside(IInstallFileOps& ops, const Places& places, const Journal& journal) {
    bool whole = true;
    std::set<std::string> folders;
    for (size_t index = 0; index < journal.files.size(); ++index) {
        const JournalFile& file = journal.files[index];
        if (file.action != FileAction::KeepBeside) continue;
        const std::string backup = places.Backup(file, index);
        if (!ops.Exists(backup)) continue;
        whole = ops.DeleteFileAt(backup) && whole;
        folders.insert(platform::FolderOf(backup));
    }
    return SyncFolders(ops, {folders.begin(), folders.end()}) && whole;
}

bool ReadJournal(IInstallFileOps& ops, const std::string& path, Journal& journal);

// The files set aside that can go now go; those still in use are added to
// the program folder's list of them, which a later start works off. False
// only when the list cannot be kept.
bool RemoveSetAsideFiles(IInstallFileOps& ops, const Places& places, const Journal& journal) {
    Journal listed;
    const bool hadList = ops.Exists(places.SetAsideList());
    // A list that does not read names nothing to remove.
    if (hadList && !ReadJournal(ops, places.SetAsideList(), listed)) listed = Journal();
    for (const JournalFile& file : journal.files) {
        if (file.action == FileAction::SetAside) listed.files.push_back(file);
    }
    Journal left;
    std::set<std::string> seen;
    std::set<std::string> folders;
    for (const JournalFile& file : listed.files) {
        if (file.action != FileAction::SetAside) continue;
        const std::string path = places.Backup(file, 0);  // a name beside the target: no index in it
        if (!seen.insert(platform::NameKey(path)).second || !ops.Exists(path)) continue;
        if (ops.DeleteFileAt(path)) {
            folders.insert(platform::FolderOf(path));
        } else {
            left.files.push_back(file);
        }
    }
    SyncFolders(ops, {folders.begin(), folders.end()});
    if (!left.files.empty()) return ops.WriteFileDurably(places.SetAsideList(), FormatJournal(left));
    return !hadList || ops.DeleteFileAt(places.SetAsideList());
}

// A committed install's backups go, then its journal. What is set aside
// and still in use is listed for later, not waited for.
bool Finish(IInstallFileOps& ops, const Places& places, const Journal& journal) {
    bool whole = RemoveBackupsBeside(ops, places, journal);
    for (size_t index = 0; index < journal.files.size(); ++index) {
        const JournalFile& file = journal.files[index];
        const std::string backup = places.Backup(file, index);
        if (file.action == FileAction::KeepInWork && ops.Exists(backup)) whole = ops.DeleteFileAt(backup) && whole;
    }
    whole = RemoveSetAsideFiles(ops, places, journal) && whole;
    return whole && ops.DeleteFileAt(places.Committed());
}

// Stage, make durable, keep the old files, rename, make the folders durable,
// commit. False (and failure told) at the first call that fails; the caller
// rolls back.
bool Apply(IInstallFileOps& ops, const Places& places, const InstallPlan& plan, const InstallOptions& options,
           std::string& failure) {
    const Journal& journal = plan.journal;
    for (const std::string& folder : journal.newFolders) {
        const std::string path = platform::JoinPath(places.app, folder);
        if (!ops.CreateFolder(path)) return (failure = "cannot create " + path, false);
    }
    std::vector<std::string> staged = plan.sources;
    for (size_t index = 0; index < journal.files.size(); ++index) {
        if (!journal.files[index].copied) continue;
        staged[index] = StagedPath(places.Target(journal.files[index]));
        if (!ops.CopyFileAs(plan.sources[index], staged[index])) return (failure = "cannot write " + staged[index], false);
    }
    if (!ops.SyncFiles(staged)) return (failure = "cannot sync the staged files", false);
    // Every old file is kept, durably, before the first is replaced: a
    // target that is new after a power cut has its old version to go back to.
    std::set<std::string> backupFolders;
    for (size_t index = 0; index < journal.files.size(); ++index) {
        const JournalFile& file = journal.files[index];
        if (file.action == FileAction::Add) continue;
        const std::string backup = places.Backup(file, index);
        if (!ops.KeepBackup(places.Target(file), backup)) return (failure = "cannot keep " + places.Target(file), false);
        backupFolders.insert(platform::FolderOf(backup));
    }
    if (!SyncFolders(ops, {backupFolders.begin(), backupFolders.end()})) {
        return (failure = "cannot sync the backups", false);
    }
    for (size_t index = 0; index < journal.files.size(); ++index) {
        const std::string target = places.Target(journal.files[index]);
        if (!ops.RenameOver(staged[index], target)) return (failure = "cannot replace " + target, false);
        if (options.pause) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (options.installed) options.installed();
    }
    // The folders the renames took files from, too: both halves of every
    // rename are on the disk before the commit.
    std::vector<std::string> folders = TouchedFolders(places, journal);
    std::set<std::string> sourceFolders;
    for (size_t index = 0; index < journal.files.size(); ++index) {
        if (!journal.files[index].copied) sourceFolders.insert(platform::FolderOf(plan.sources[index]));
    }
    folders.insert(folders.end(), sourceFolders.begin(), sourceFolders.end());
    if (!SyncFolders(ops, folders)) return (failure = "cannot sync the folders", false);
    if (!ops.RenameOver(places.Journal(), places.Committed())) return (failure = "cannot commit", false);
    ops.SyncFolder(places.work);  // the install stands either way
    return true;
}

bool ReadJournal(IInstallFileOps& ops, const std::string& path, Journal& journal) {
    std::string text;
    if (!ops.ReadWhole(path, text) || !ParseJournal(text, journal)) return false;
    // Every name stays below the program folder, whatever the file says.
    auto below = [](const std::string& path) {
        std::vector<std::string> steps;
        return !path.empty() && !platform::IsSeparator(path[0]) && path.find(':') == std::string::npos &&
               platform::WalkRelativePath(path, steps) && !steps.empty();
    };
    for (const JournalFile& file : journal.files) {
        if (!below(file.path)) return false;
    }
    for (const std::string& folder : journal.newFolders) {
        if (!below(folder)) return false;
    }
    return true;
}

}  // namespace

InstallResult InstallTree(IInstallFileOps& ops, const InstallPaths& paths, const InstallOptions& options,
                          std::string* reason) {
    std::string ignored;
    std::string& why = reason != nullptr ? *reason : ignored;
    const Places places{paths.appFolder, paths.workFolder};
    if (ops.Exists(places.Journal()) || ops.Exists(places.Committed())) {
        why = "an earlier install is not carried out";
        return InstallResult::Refused;
    }
    InstallPlan plan;
    if (!PlanInstall(ops, paths, plan, why)) return InstallResult::Refused;
    if (KeepsBackupsInWorkFolder(plan.journal) && !ops.CreateFolder(places.BackupFolder()) &&
        !ops.Exists(places.BackupFolder())) {
        why = "cannot create " + places.BackupFolder();
        return InstallResult::Refused;
    }
    std::string stuck;
    if (!ops.WriteFileDurably(places.Journal(), FormatJournal(plan.journal))) {
        why = "cannot write the journal " + places.Journal();
        // Nothing is changed yet; a journal that came to stand goes.
        if (ops.Exists(places.Journal())) RollBack(ops, places, plan.journal, stuck);
        return InstallResult::Refused;
    }
    if (Apply(ops, places, plan, options, why)) {
        // What is left undone here, the next start's recovery finishes.
        RemoveBackupsBeside(ops, places, plan.journal);
        RemoveSetAsideFiles(ops, places, plan.journal);
        return InstallResult::Installed;
    }
    // A file that a program still holds may be let go within the wait.
    const auto deadline = std::chrono::steady_clock::now() + options.heldWait;
    while (!RollBack(ops, places, plan.journal, stuck)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            why += ", and cannot put back " + stuck;
            return InstallResult::Broken;
        }
        std::this_thread::sleep_for(kHeldPoll);
    }
    return InstallResult::RolledBack;
}

RecoveryResult RecoverInstall(IInstallFileOps& ops, const std::string& appFolder, const std::string& workFolder) {
    const Places places{appFolder, workFolder};
    // A link in the work folder's place leads to no journal of ours.
    if (ops.IsLink(workFolder)) return RecoveryResult::Nothing;
    Journal journal;
    if (ops.Exists(places.Committed())) {
        if (!ReadJournal(ops, places.Committed(), journal)) return RecoveryResult::Failed;
        return Finish(ops, places, journal) ? RecoveryResult::Finished : RecoveryResult::Failed;
    }
    RecoveryResult result = RecoveryResult::Nothing;
    if (ops.Exists(places.Journal())) {
        std::string stuck;
        if (!ReadJournal(ops, places.Journal(), journal) || !RollBack(ops, places, journal, stuck)) {
            return RecoveryResult::Failed;
        }
        result = RecoveryResult::RolledBack;
    }
    // No journal needs what earlier installs set aside now.
    RemoveSetAsideFiles(ops, places, Journal());
    return result;
}
