#pragma once
// A program folder with an old tree, the owner's own files and an unpacked
// package, on real folders or in memory, the trees it may end as, and file
// layers that watch, fail or stop the install at a call of its choosing.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/path.h"
#include "steps/install_file_ops.h"
#include "steps/install_tree.h"
#include "support/file_facts.h"
#include "support/memory_install_files.h"
#include "support/temp_folder.h"

// What a test compares of an entry: kind, permission bits, and a file's
// last-write time and content. Folders' times change with their entries.
struct TreeItem {
    bool folder = false;
    uint32_t permissions = 0;
    int64_t writeTime = 0;
    std::string content;
    bool operator==(const TreeItem& other) const {
        return folder == other.folder && permissions == other.permissions && writeTime == other.writeTime &&
               content == other.content;
    }
};
using Tree = std::map<std::string, TreeItem>;  // by path below the folder, "/" between names

// Everything below folder but the work folder.
inline Tree Snapshot(const std::string& folder) {
    Tree tree;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string relative = std::filesystem::relative(it->path(), folder).generic_string();
        if (relative == "PatchTemp") {
            it.disable_recursion_pending();
            continue;
        }
        const FileFacts facts = FactsOf(it->path().string());
        TreeItem item;
        item.folder = facts.folder;
        item.permissions = facts.permissions;
        if (!facts.folder) {
            item.writeTime = facts.writeTime;
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream all;
            all << in.rdbuf();
            item.content = all.str();
        }
        tree[relative] = item;
    }
    return tree;
}

// The entries of tree that are neither the old tree's nor the new one's.
inline std::string Difference(const Tree& tree, const Tree& oldTree, const Tree& newTree) {
    std::ostringstream text;
    auto describe = [](const Tree& in, const std::string& name) {
        const auto found = in.find(name);
        if (found == in.end()) return std::string("missing");
        const TreeItem& item = found->second;
        if (item.folder) return std::string("folder");
        std::ostringstream said;
        said << "\"" << item.content << "\" mode " << std::oct << item.permissions << std::dec << " time "
             << item.writeTime;
        return said.str();
    };
    std::map<std::string, bool> names;
    for (const Tree* each : {&tree, &oldTree, &newTree})
        for (const auto& entry : *each) names[entry.first] = true;
    for (const auto& name : names) {
        const std::string now = describe(tree, name.first);
        if (now != describe(oldTree, name.first) || now != describe(newTree, name.first)) {
            text << name.first << ": " << now << " (old " << describe(oldTree, name.first) << ", new "
                 << describe(newTree, name.first) << "); ";
        }
    }
    return text.str();
}

// Without the pause after each file, which only paces the window's bar.
inline InstallOptions Unpaused() {
    InstallOptions options;
    options.pause = false;
    return options;
}

// Everything below folder in memory but the work folder.
inline Tree Snapshot(const MemoryInstallFiles& memory, const std::string& folder) {
    Tree tree;
    for (const auto& entry : memory.Below(folder)) {
        if (entry.first == "PatchTemp" || entry.first.rfind("PatchTemp/", 0) == 0) continue;
        TreeItem item;
        item.folder = entry.second.folder;
        item.permissions = entry.second.permissions;
        item.writeTime = entry.second.writeTime;
        item.content = entry.second.content;
        tree[entry.first] = item;
    }
    return tree;
}

// A case's program folder: a real one, or one in memory.
class CaseFolder {
public:
    explicit CaseFolder(MemoryInstallFiles* memory) : memory_(memory) {
        if (memory_ == nullptr) disk_.reset(new TempFolder);
    }
    const std::string& path() const { return memory_ != nullptr ? kInMemory : disk_->path(); }
    std::string operator/(const std::string& relative) const { return path() + "/" + relative; }
    IInstallFileOps& Ops() const { return memory_ != nullptr ? *memory_ : SystemInstallFileOps(); }
    bool Exists(const std::string& relative) const { return Ops().Exists(*this / relative); }
    void Write(const std::string& relative, const std::string& content) const {
        if (memory_ != nullptr) return memory_->Put(*this / relative, content, 0644, 0);
        disk_->Write(relative, content);
    }
    std::string Read(const std::string& relative) const {
        std::string content;
        Ops().ReadWhole(*this / relative, content);
        return content;
    }
    Tree Snapshot() const { return memory_ != nullptr ? ::Snapshot(*memory_, path()) : ::Snapshot(path()); }

private:
    const std::string kInMemory = "/disk/app";
    MemoryInstallFiles* memory_;
    std::unique_ptr<TempFolder> disk_;
};

struct InstallCase {
    MemoryInstallFiles* memory;  // null: real folders
    CaseFolder app;
    Tree oldTree;
    Tree newTree;
    std::string source;

    // The unpacked tree lies in the work folder, or below sourceFolder (on
    // another file system, say) when given; all of it in memory when given.
    explicit InstallCase(const std::string& sourceFolder = "", MemoryInstallFiles* inMemory = nullptr)
        : memory(inMemory), app(inMemory) {
        source = sourceFolder.empty() ? app / "PatchTemp/temp" : sourceFolder;
        Put(app.path(), "a.exe", "old a", 0755, 1100000000);
        Put(app.path(), "sub/x.dll", "old x", 0644, 1100000001);
        Put(app.path(), "ro.dat", "old ro", 0444, 1100000002);
        Put(app.path(), "owner.cfg", "the owner's", 0600, 1100000003);
        Put(app.path(), "sub/owner.txt", "the owner's too", 0644, 1100000004);
        if (memory != nullptr) {
            memory->MakeFolders(app / "PatchTemp");
        } else {
            std::filesystem::create_directories(app / "PatchTemp");
        }
        // The unpacked files' data is the install's to make durable.
        Put(source, "a.exe", "new a", 0755, 1200000000, false);
        Put(source, "sub/x.dll", "new x", 0644, 1200000001, false);
        Put(source, "ro.dat", "new ro", 0444, 1200000002, false);
        Put(source, "new/deep/y.dat", "new y", 0644, 1200000003, false);
        Put(source, "z.txt", "new z", 0644, 1200000004, false);
        Retake();
    }
    // The trees once more, after a test has changed the program folder.
    void Retake() {
        oldTree = app.Snapshot();
        newTree = oldTree;
        const Tree unpacked = memory != nullptr ? Snapshot(*memory, source) : Snapshot(source);
        for (const auto& entry : unpacked) newTree[entry.first] = entry.second;
    }
    ~InstallCase() {
        if (memory != nullptr) return;
        // Read-only files go too, where the system would keep them.
        std::error_code error;
        for (const std::string& folder : {app.path(), source}) {
            for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
                if (!it->is_directory(error) && !it->is_symlink(error)) SetPermissions(it->path().string(), 0644);
            }
        }
        if (source.rfind(app.path(), 0) != 0) std::filesystem::remove_all(source, error);
    }

    // The file layer the case lies on, as the system (or the memory) gives it.
    IInstallFileOps& Ops() const { return app.Ops(); }
    InstallPaths Paths() const { return {source, app.path(), app / "PatchTemp"}; }
    InstallResult Run(IInstallFileOps& ops) const { return InstallTree(ops, Paths(), Unpaused()); }
    RecoveryResult Recover(IInstallFileOps& ops) const { return RecoverInstall(ops, app.path(), app / "PatchTemp"); }
    RecoveryResult Recover() const { return Recover(Ops()); }

    void Put(const std::string& folder, const std::string& relative, const std::string& content, uint32_t mode,
             int64_t writeTime, bool synced = true) const {
        if (memory != nullptr) return memory->Put(folder + "/" + relative, content, mode, writeTime, synced);
        const std::filesystem::path file = std::filesystem::path(folder) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        SetTimesOf(file.string(), writeTime, writeTime);
        SetPermissions(file.string(), mode);
    }
};

// A file layer with a look at each call that changes the disk before it is
// made; what it reads passes.
class WatchedOps : public InstallReadsPassedOn {
public:
    explicit WatchedOps(IInstallFileOps& real) : InstallReadsPassedOn(real), real_(real) {}
    int calls = 0;

    bool CreateFolder(const std::string& path) override { return Let("CreateFolder " + path) && real_.CreateFolder(path); }
    bool CopyFileAs(const std::string& source, const std::string& target) override {
        return Let("CopyFileAs " + source + " " + target) && real_.CopyFileAs(source, target);
    }
    bool RenameOver(const std::string& from, const std::string& to) override {
        return Let("RenameOver " + from + " " + to) && real_.RenameOver(from, to);
    }
    bool KeepBackup(const std::string& target, const std::string& backup) override {
        return Let("KeepBackup " + target + " " + backup) && real_.KeepBackup(target, backup);
    }
    bool DeleteFileAt(const std::string& path) override { return Let("DeleteFileAt " + path) && real_.DeleteFileAt(path); }
    bool RemoveEmptyFolder(const std::string& path) override {
        return Let("RemoveEmptyFolder " + path) && real_.RemoveEmptyFolder(path);
    }
    bool SyncFiles(const std::vector<std::string>& files) override {
        return Let("SyncFiles " + std::to_string(files.size())) && real_.SyncFiles(files);
    }
    bool SyncFolder(const std::string& folder) override { return Let("SyncFolder " + folder) && real_.SyncFolder(folder); }
    bool WriteFileDurably(const std::string& path, const std::string& content) override {
        return Let("WriteFileDurably " + path) && real_.WriteFileDurably(path, content);
    }
    void RemoveSetAside(const std::string& executable) override {
        if (Let("RemoveSetAside " + executable)) real_.RemoveSetAside(executable);
    }

protected:
    // False: the call fails without being made.
    virtual bool Let(const std::string& call) = 0;

private:
    IInstallFileOps& real_;
};

struct Killed {};

// Dies at call killAt: the call is not made, and nothing after it runs.
class KillingOps : public WatchedOps {
public:
    KillingOps(IInstallFileOps& real, int killAt) : WatchedOps(real), killAt_(killAt) {}

private:
    bool Let(const std::string&) override {
        if (++calls == killAt_) throw Killed{};
        return true;
    }
    int killAt_;
};

// Call failAt fails; the others are made.
class FailingOps : public WatchedOps {
public:
    FailingOps(IInstallFileOps& real, int failAt) : WatchedOps(real), failAt_(failAt) {}

private:
    bool Let(const std::string&) override { return ++calls != failAt_; }
    int failAt_;
};

class RecordingOps : public WatchedOps {
public:
    using WatchedOps::WatchedOps;
    std::vector<std::string> recorded;

private:
    bool Let(const std::string& call) override {
        ++calls;
        recorded.push_back(call);
        return true;
    }
};

// Runs the install through killing; true when it was killed, as a crash
// would have ended it, and else expects it whole.
inline bool KilledDuring(const InstallCase& install, KillingOps& killing) {
    try {
        EXPECT_EQ(install.Run(killing), InstallResult::Installed);
    } catch (const Killed&) {
        return true;
    }
    return false;
}

// The calls that run makes of the file layer it is given.
template <typename Run>
int CountCalls(Run run, IInstallFileOps& real = SystemInstallFileOps()) {
    KillingOps counting(real, INT_MAX);
    run(counting);
    return counting.calls;
}

// Where a table's cases lie: real folders (a kill ends the process, the
// disk keeps what it wrote), or the file systems in memory under these
// roots (a kill is a power cut: only what was made durable is left).
struct Ground {
    std::string sourceFolder;          // "": the unpacked tree in the work folder
    std::vector<std::string> memory;   // no roots: real folders
};

inline void PrintTo(const Ground& ground, std::ostream* out) {
    *out << (ground.memory.empty() ? "real folders" : "in memory");
    if (!ground.sourceFolder.empty()) *out << ", unpacked in " << ground.sourceFolder;
}

// Kills the install of a fresh case at its first call, then its second, and
// so on until it runs through; the recovery must find the old tree or the
// new one each time, and only the new one once the commit was made.
inline void KillAtEveryCall(const Ground& ground) {
    for (int killAt = 1;; ++killAt) {
        std::unique_ptr<MemoryInstallFiles> memory;
        if (!ground.memory.empty()) memory.reset(new MemoryInstallFiles(ground.memory));
        InstallCase install(ground.sourceFolder, memory.get());
        KillingOps killing(install.Ops(), killAt);
        const bool killed = KilledDuring(install, killing);
        // In memory the power goes even after a whole install: what it
        // said was done must be on the disk.
        if (memory) memory->PowerCut();
        const RecoveryResult recovered = install.Recover();
        const Tree tree = install.app.Snapshot();
        if (!killed) {
            EXPECT_EQ(recovered, RecoveryResult::Finished);
            EXPECT_EQ(tree, install.newTree) << "after a whole install";
            EXPECT_GT(killAt, 10) << "the install makes more calls than that";
            return;
        }
        EXPECT_NE(recovered, RecoveryResult::Failed) << "killed at call " << killAt;
        EXPECT_TRUE(tree == install.oldTree || tree == install.newTree)
            << "killed at call " << killAt << ": " << Difference(tree, install.oldTree, install.newTree);
        EXPECT_EQ(recovered == RecoveryResult::Finished, tree == install.newTree) << "killed at call " << killAt;
        EXPECT_EQ(install.Recover(), RecoveryResult::Nothing) << "killed at call " << killAt;
    }
}

// A program that runs from a case's a.exe, as the application still does
// while its update installs, until it is ended.
class ProgramRun {
public:
    virtual ~ProgramRun() = default;
    virtual void End() = 0;
};

// The memory's: a.exe can only be renamed until it ends.
class ProgramInMemory : public ProgramRun {
public:
    ProgramInMemory(MemoryInstallFiles& memory, const std::string& path) : memory_(memory) { memory_.Run(path); }
    void End() override { memory_.EndPrograms(); }

private:
    MemoryInstallFiles& memory_;
};

// Starts the program of a case; null when it does not run (said as a failure).
using StartProgram = std::function<std::unique_ptr<ProgramRun>(InstallCase&, MemoryInstallFiles*)>;

// a.exe runs while the install is stopped dead at each call in turn: it is
// set aside beside itself and the new one takes its name. The next start
// while it still runs, and one after it has ended, leave the old tree or
// the new one.
inline void KillAtEveryCallWhileAExeRuns(bool inMemory, const StartProgram& start) {
    for (int killAt = 1;; ++killAt) {
        std::unique_ptr<MemoryInstallFiles> memory(inMemory ? new MemoryInstallFiles : nullptr);
        InstallCase install("", memory.get());
        const std::unique_ptr<ProgramRun> program = start(install, memory.get());
        if (!program) return;
        install.Retake();
        KillingOps killing(install.Ops(), killAt);
        const bool killed = KilledDuring(install, killing);
        EXPECT_NE(install.Recover(), RecoveryResult::Failed) << "killed at call " << killAt;
        if (!killed) {
            EXPECT_EQ(install.app.Read("a.exe"), "new a");
            EXPECT_TRUE(install.app.Exists("a.exe.old")) << "set aside while it runs";
            EXPECT_TRUE(install.app.Exists("VelmoraUpdater.set-aside")) << "listed for a later start";
        }
        program->End();
        EXPECT_NE(install.Recover(), RecoveryResult::Failed) << "killed at call " << killAt;
        const Tree tree = install.app.Snapshot();
        EXPECT_TRUE(tree == install.oldTree || tree == install.newTree)
            << "killed at call " << killAt << ": " << Difference(tree, install.oldTree, install.newTree);
        if (!killed) {
            EXPECT_EQ(tree, install.newTree);
            return;
        }
    }
}
