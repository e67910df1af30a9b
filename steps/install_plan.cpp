#include "steps/install_plan.h"

#include <cstdint>
#include <map>
#include <set>

#include "platform/file_system.h"
#include "platform/path.h"

namespace {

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

class Planner {
public:
    Planner(IInstallFileOps& ops, const InstallPaths& paths, InstallPlan& plan)
        : ops_(ops), paths_(paths), journal_(plan.journal), sources_(plan.sources) {}

    bool Run() {
        if (!platform::FitsListingLimit(paths_.source) || !Walk(paths_.source, "", true)) {
            return !refusal.empty() ? false : Refuse("the unpacked folder cannot be read: ", paths_.source);
        }
        return Check();
    }

    std::string refusal;

private:
    bool Refuse(const std::string& why, const std::string& path) {
        refusal = why + path;
        return false;
    }

    std::string Target(const std::string& relative) const { return platform::JoinPath(paths_.appFolder, relative); }

    // False when a check refuses, or (root only) the folder cannot be read;
    // a sub-folder that cannot be read is passed by.
    bool Walk(const std::string& source, const std::string& relative, bool root) {
        std::vector<InstallEntry> entries;
        if (!ops_.ListFolder(source, entries)) return !root;
        for (const InstallEntry& entry : entries) {
            const std::string sourceEntry = platform::JoinPath(source, entry.name);
            const std::string relativeEntry = relative.empty() ? entry.name : platform::JoinPath(relative, entry.name);
            const std::string target = Target(relativeEntry);
            // Beyond the path limit an entry is passed by, as the copy always did.
            if (!platform::FitsPathLimit(sourceEntry) || !platform::FitsPathLimit(target)) continue;
            if (!entry.isFolder) {
                // A link is no file of the package: it is never moved or copied in.
                if (!entry.isLink) AddFile(relativeEntry, sourceEntry);
                continue;
            }
            if (!platform::FitsListingLimit(sourceEntry)) continue;
            if (!AddFolder(relativeEntry, target) || !Walk(sourceEntry, relativeEntry, false)) return false;
        }
        return true;
    }

    bool AddFolder(const std::string& relative, const std::string& target) {
        // A link in the program folder is never installed through.
        if (ops_.IsLink(target)) return Refuse("a folder to install into is a link: ", target);
        if (ops_.Exists(target)) {
            std::vector<InstallEntry> entries;
            if (!ops_.ListFolder(target, entries)) return Refuse("a file stands where the package has a folder: ", target);
            return true;
        }
        if (newFolderKeys_.insert(platform::NameKey(relative)).second) journal_.newFolders.push_back(relative);
        return true;
    }

    // Of two names that the file system takes for one, the later item wins.
    void AddFile(const std::string& relative, const std::string& source) {
        const auto known = fileIndex_.emplace(platform::NameKey(relative), journal_.files.size());
        if (!known.second) {
            sources_[known.first->second] = source;
            return;
        }
        JournalFile file;
        file.path = relative;
        journal_.files.push_back(file);
        sources_.push_back(source);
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
        facts.withSource = ops_.SameFileSystem(paths_.source, folder);
        facts.withWork = ops_.SameFileSystem(paths_.workFolder, folder);
        return facts_.emplace(standing, facts).first->second;
    }

    // The one thing to do at the file's name; a running program's file can
    // only be renamed: it is moved aside beside itself, and goes once it is let go.
    FileAction ActionFor(const std::string& target, bool existed, const FolderFacts& facts) {
        if (!existed) return FileAction::Add;
        if (ops_.KeepsRunningFileInPlace(target)) return FileAction::SetAside;
        return facts.withWork ? FileAction::KeepInWork : FileAction::KeepBeside;
    }

    bool Check() {
        uint64_t copiedBytes = 0;
        for (size_t index = 0; index < journal_.files.size(); ++index) {
            JournalFile& file = journal_.files[index];
            const std::string target = Target(file.path);
            const std::string standing = StandingFolder(file.path, newFolderKeys_);
            const FolderFacts& facts = Facts(standing);
            file.copied = !facts.withSource;
            const bool inNewFolder = standing != platform::FolderOf(file.path);
            file.action = ActionFor(target, !inNewFolder && ops_.Exists(target), facts);
            file.besideFolder = !facts.withWork;
            if (!inNewFolder && !ops_.CanReplace(target)) return Refuse("cannot be replaced: ", target);
            if (file.copied) {
                if (ops_.Exists(StagedPath(target))) return Refuse("in the way: ", StagedPath(target));
                uint64_t size = 0;
                if (!ops_.ReadableSize(sources_[index], size)) return Refuse("cannot be read: ", sources_[index]);
                copiedBytes += size;
            }
            // A backup beside the target takes a free name: one left by an
            // earlier run that could not remove it stands in no one's way.
            const bool beside = file.action == FileAction::KeepBeside || file.action == FileAction::SetAside;
            while (beside && ops_.Exists(BackupPath(paths_.workFolder, file, index, target))) {
                if (++file.besideNumber > kBesideNames) return Refuse("no free name beside ", target);
            }
        }
        for (const std::string& folder : journal_.newFolders) {
            if (newFolderKeys_.count(platform::NameKey(platform::FolderOf(folder))) != 0) continue;
            if (!ops_.CanReplace(Target(folder))) return Refuse("cannot be created: ", Target(folder));
        }
        const uint64_t room = copiedBytes == 0 ? 0 : ops_.FreeSpace(paths_.appFolder);
        if (room != 0 && room < copiedBytes) {
            return Refuse("no room: " + std::to_string(copiedBytes) + " bytes to write, " + std::to_string(room) +
                              " free in ",
                          paths_.appFolder);
        }
        return true;
    }

    IInstallFileOps& ops_;
    const InstallPaths& paths_;
    Journal& journal_;
    std::vector<std::string>& sources_;
    std::map<std::string, size_t> fileIndex_;  // NameKey of a file's path -> its index
    std::set<std::string> newFolderKeys_;
    std::map<std::string, FolderFacts> facts_;  // by standing folder
};

}  // namespace

bool PlanInstall(IInstallFileOps& ops, const InstallPaths& paths, InstallPlan& plan, std::string& refusal) {
    Planner planner(ops, paths, plan);
    if (planner.Run()) return true;
    refusal = planner.refusal;
    return false;
}
