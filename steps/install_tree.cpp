#include "steps/install_tree.h"

#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "platform/durable_files.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "steps/install_journal.h"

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

bool IsSetAside(const JournalFile& file) { return file.existed && file.backup == BackupPlace::SetAside; }

bool KeepsBackupsInWorkFolder(const Journal& journal) {
    for (const JournalFile& file : journal.files) {
        if (file.existed && file.backup == BackupPlace::WorkFolder) return true;
    }
    return false;
}

// The folders whose entries the install (or its roll-back) changes, each once.
std::vector<std::string> TouchedFolders(const Places& places, const Journal& journal) {
    std::set<std::string> folders;
    for (const JournalFile& file : journal.files) folders.insert(platform::FolderOf(places.Target(file)));
    for (const std::string& folder : journal.newFolders) {
        folders.insert(platform::FolderOf(platform::JoinPath(places.app, folder)));
    }
    if (KeepsBackupsInWorkFolder(journal)) folders.insert(places.BackupFolder());
    return {folders.begin(), folders.end()};
}

bool SyncFolders(IInstallFileOps& ops, const std::vector<std::string>& folders) {
    bool synced = true;
    for (const std::string& folder : folders) synced = ops.SyncFolder(folder) && synced;
    return synced;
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
        if (file.existed) {
            const std::string backup = places.Backup(file, index);
            if (platform::PathExists(backup)) {
                if (!ops.RenameOver(backup, target)) {
                    undone(false, target);
                } else if (platform::PathExists(backup)) {
                    // A hard link of the very file it was put back over: the rename did nothing.
                    undone(ops.DeleteFileAt(backup), backup);
                }
            }
        } else if (platform::PathExists(target)) {
            undone(ops.DeleteFileAt(target), target);
        }
        if (file.copied && platform::PathExists(StagedPath(target))) {
            undone(ops.DeleteFileAt(StagedPath(target)), StagedPath(target));
        }
    }
    for (size_t index = journal.newFolders.size(); index-- > 0;) {
        const std::string folder = platform::JoinPath(places.app, journal.newFolders[index]);
        if (platform::PathExists(folder)) undone(ops.RemoveEmptyFolder(folder), folder);
    }
    std::vector<std::string> standing;
    for (const std::string& folder : TouchedFolders(places, journal)) {
        if (platform::PathExists(folder)) standing.push_back(folder);  // new folders may be gone or not yet made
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
        if (!file.existed || file.backup != BackupPlace::BesideTarget) continue;
        const std::string backup = places.Backup(file, index);
        if (!platform::PathExists(backup)) continue;
        whole = ops.DeleteFileAt(backup) && whole;
        folders.insert(platform::FolderOf(backup));
    }
    return SyncFolders(ops, {folders.begin(), folders.end()}) && whole;
}

bool ReadJournal(const std::string& path, Journal& journal);

// The files set aside that can go now go; those still in use are added to
// the program folder's list of them, which a later start works off. False
// only when the list cannot be kept.
bool RemoveSetAsideFiles(IInstallFileOps& ops, const Places& places, const Journal& journal) {
    Journal listed;
    const bool hadList = platform::PathExists(places.SetAsideList());
    // A list that does not read names nothing to remove.
    if (hadList && !ReadJournal(places.SetAsideList(), listed)) listed = Journal();
    for (const JournalFile& file : journal.files) {
        if (IsSetAside(file)) listed.files.push_back(file);
    }
    Journal left;
    std::set<std::string> seen;
    std::set<std::string> folders;
    for (const JournalFile& file : listed.files) {
        if (!IsSetAside(file)) continue;
        const std::string path = places.Backup(file, 0);  // a name beside the target: no index in it
        if (!seen.insert(platform::NameKey(path)).second || !platform::PathExists(path)) continue;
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
        if (file.existed && !IsSetAside(file) && platform::PathExists(backup)) {
            whole = ops.DeleteFileAt(backup) && whole;
        }
    }
    whole = RemoveSetAsideFiles(ops, places, journal) && whole;
    return whole && ops.DeleteFileAt(places.Committed());
}

// The folder that stands (or the program folder) above path, a name below
// the program folder, when the install's new folders are not there yet.
std::string StandingFolder(const std::string& path, const std::set<std::string>& newFolderKeys) {
    std::string folder = platform::FolderOf(path);
    while (!folder.empty() && newFolderKeys.count(platform::NameKey(folder)) != 0) {
        folder = platform::FolderOf(folder);
    }
    return folder;
}

// How many names beside a target a backup tries before the install gives up.
constexpr unsigned kBesideNames = 99;

// What the install will do, found by walking the unpacked tree, and every
// check that can tell beforehand that it would fail. Nothing is written.
class Planner {
public:
    explicit Planner(const InstallPaths& paths) : paths_(paths) {}

    bool Run() {
        platform::FolderListing listing;
        if (!platform::FitsListingLimit(paths_.source) || !listing.OpenTree(paths_.source)) {
            return Refuse("the unpacked folder cannot be read: ", paths_.source);
        }
        return Walk(listing, paths_.source, "") && Check();
    }

    Journal journal;
    std::vector<std::string> sources;  // of journal.files, index for index
    std::string refusal;

private:
    bool Refuse(const std::string& why, const std::string& path) {
        refusal = why + path;
        return false;
    }

    std::string Target(const std::string& relative) const { return platform::JoinPath(paths_.appFolder, relative); }

    bool Walk(platform::FolderListing& listing, const std::string& source, const std::string& relative) {
        platform::FolderEntry entry;
        while (listing.Next(entry)) {
            if (platform::IsDots(entry.name)) continue;
            const std::string sourceEntry = platform::JoinPath(source, entry.name);
            const std::string relativeEntry = relative.empty() ? entry.name : platform::JoinPath(relative, entry.name);
            const std::string target = Target(relativeEntry);
            // Beyond the path limit an entry is passed by, as the copy always did.
            if (!platform::FitsPathLimit(sourceEntry) || !platform::FitsPathLimit(target)) continue;
            if (!entry.isFolder) {
                // A link is no file of the package: it is never moved or copied in.
                if (!listing.IsLinkEntry(entry.name)) AddFile(relativeEntry, sourceEntry);
                continue;
            }
            if (!platform::FitsListingLimit(sourceEntry)) continue;
            if (!AddFolder(relativeEntry, target)) return false;
            platform::FolderListing sub;
            if (sub.OpenSubFolder(listing, entry.name) && !Walk(sub, sourceEntry, relativeEntry)) return false;
        }
        return true;
    }

    bool AddFolder(const std::string& relative, const std::string& target) {
        // A link in the program folder is never installed through.
        if (platform::IsSymbolicLink(target)) return Refuse("a folder to install into is a link: ", target);
        if (platform::PathExists(target)) {
            platform::FolderListing folder;
            if (!folder.OpenTree(target)) return Refuse("a file stands where the package has a folder: ", target);
            return true;
        }
        if (newFolderKeys_.insert(platform::NameKey(relative)).second) journal.newFolders.push_back(relative);
        return true;
    }

    // Of two names that the file system takes for one, the later item wins.
    void AddFile(const std::string& relative, const std::string& source) {
        const auto known = fileIndex_.emplace(platform::NameKey(relative), journal.files.size());
        if (!known.second) {
            sources[known.first->second] = source;
            return;
        }
        JournalFile file;
        file.path = relative;
        journal.files.push_back(file);
        sources.push_back(source);
    }

    struct FolderFacts {
        bool withSource = false;  // a rename from the unpacked tree moves the file
        bool withWork = false;    // a backup in the work folder is a link or a rename
    };

    const FolderFacts& Facts(const std::string& standing) {
        const auto known = facts_.find(standing);
        if (known != facts_.end()) return known->second;
        const std::string folder = standing.empty() ? paths_.appFolder : Target(standing);
        FolderFacts facts;
        facts.withSource = platform::SameFileSystem(paths_.source, folder);
        facts.withWork = platform::SameFileSystem(paths_.workFolder, folder);
        return facts_.emplace(standing, facts).first->second;
    }

    bool Check() {
        uint64_t copiedBytes = 0;
        for (size_t index = 0; index < journal.files.size(); ++index) {
            JournalFile& file = journal.files[index];
            const std::string target = Target(file.path);
            const std::string standing = StandingFolder(file.path, newFolderKeys_);
            const FolderFacts& facts = Facts(standing);
            file.copied = !facts.withSource;
            const bool inNewFolder = standing != platform::FolderOf(file.path);
            file.existed = !inNewFolder && platform::PathExists(target);
            file.backup = facts.withWork ? BackupPlace::WorkFolder : BackupPlace::BesideTarget;
            // A running program's file can only be renamed: it is moved
            // aside beside itself, and goes once it is let go.
            if (file.existed && platform::KeepsRunningFileInPlace(target)) file.backup = BackupPlace::SetAside;
            if (!inNewFolder && !platform::CanReplace(target)) return Refuse("cannot be replaced: ", target);
            if (file.copied) {
                if (platform::PathExists(StagedPath(target))) return Refuse("in the way: ", StagedPath(target));
                platform::InputFile input;
                if (!input.Open(sources[index])) return Refuse("cannot be read: ", sources[index]);
                copiedBytes += input.Size();
            }
            // A backup beside the target takes a free name: one left by an
            // earlier run that could not remove it stands in no one's way.
            while (file.existed && file.backup != BackupPlace::WorkFolder &&
                   platform::PathExists(BackupPath(paths_.workFolder, file, index, target))) {
                if (++file.besideNumber > kBesideNames) return Refuse("no free name beside ", target);
            }
        }
        for (const std::string& folder : journal.newFolders) {
            if (newFolderKeys_.count(platform::NameKey(platform::FolderOf(folder))) != 0) continue;
            if (!platform::CanReplace(Target(folder))) return Refuse("cannot be created: ", Target(folder));
        }
        const uint64_t room = copiedBytes == 0 ? 0 : platform::FreeSpace(paths_.appFolder);
        if (room != 0 && room < copiedBytes) {
            return Refuse("no room: " + std::to_string(copiedBytes) + " bytes to write, " + std::to_string(room) +
                              " free in ",
                          paths_.appFolder);
        }
        return true;
    }

    const InstallPaths& paths_;
    std::map<std::string, size_t> fileIndex_;  // NameKey of a file's path -> its index
    std::set<std::string> newFolderKeys_;
    std::map<std::string, FolderFacts> facts_;  // by standing folder
};

// Stage, make durable, keep the old files, rename, make the folders durable,
// commit. False (and failure told) at the first call that fails; the caller
// rolls back.
bool Apply(IInstallFileOps& ops, const Places& places, const Planner& plan, const InstallOptions& options,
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
        if (!file.existed) continue;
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

bool ReadJournal(const std::string& path, Journal& journal) {
    std::string text;
    if (!platform::ReadWholeFile(path, text) || !ParseJournal(text, journal)) return false;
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
    if (platform::PathExists(places.Journal()) || platform::PathExists(places.Committed())) {
        why = "an earlier install is not carried out";
        return InstallResult::Refused;
    }
    Planner plan(paths);
    if (!plan.Run()) {
        why = plan.refusal;
        return InstallResult::Refused;
    }
    if (KeepsBackupsInWorkFolder(plan.journal) && !ops.CreateFolder(places.BackupFolder()) &&
        !platform::PathExists(places.BackupFolder())) {
        why = "cannot create " + places.BackupFolder();
        return InstallResult::Refused;
    }
    std::string stuck;
    if (!ops.WriteFileDurably(places.Journal(), FormatJournal(plan.journal))) {
        why = "cannot write the journal " + places.Journal();
        // Nothing is changed yet; a journal that came to stand goes.
        if (platform::PathExists(places.Journal())) RollBack(ops, places, plan.journal, stuck);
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
    if (platform::IsSymbolicLink(workFolder)) return RecoveryResult::Nothing;
    Journal journal;
    if (platform::PathExists(places.Committed())) {
        if (!ReadJournal(places.Committed(), journal)) return RecoveryResult::Failed;
        return Finish(ops, places, journal) ? RecoveryResult::Finished : RecoveryResult::Failed;
    }
    RecoveryResult result = RecoveryResult::Nothing;
    if (platform::PathExists(places.Journal())) {
        std::string stuck;
        if (!ReadJournal(places.Journal(), journal) || !RollBack(ops, places, journal, stuck)) {
            return RecoveryResult::Failed;
        }
        result = RecoveryResult::RolledBack;
    }
    // No journal needs what earlier installs set aside now.
    RemoveSetAsideFiles(ops, places, Journal());
    return result;
}
