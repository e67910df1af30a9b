// The install that is all or nothing, on real folders: stopped dead at every
// call it makes (as a crash would stop it), or failing at any one of them,
// it leaves, after the recovery, exactly the old tree or exactly the new one.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "install_tree_cases.h"
#include "platform/file_system.h"
#include "steps/install_journal.h"
#include "steps/install_tree.h"
#include "support/file_facts.h"
#include "support/temp_folder.h"

namespace {

TEST(InstallTree, InstallsTheNewTreeAndKeepsTheOwnersFiles) {
    InstallCase install;
    EXPECT_EQ(install.Run(SystemInstallFileOps()), InstallResult::Installed);
    EXPECT_EQ(install.app.Snapshot(), install.newTree);
    EXPECT_TRUE(install.app.Exists("PatchTemp/install.committed"));
    EXPECT_FALSE(install.app.Exists("PatchTemp/install.journal"));
}

// Each table runs on real folders and in memory, where a kill is a power
// cut, with the unpacked tree on the program's file system or on another.
class InstallGrounds : public testing::TestWithParam<Ground> {};

INSTANTIATE_TEST_SUITE_P(Grounds, InstallGrounds,
                         testing::Values(Ground{"", {}}, Ground{"", {"/disk"}},
                                         Ground{"/shm/temp", {"/disk", "/shm"}}),
                         [](const testing::TestParamInfo<Ground>& info) {
                             if (info.param.memory.empty()) return std::string("Disk");
                             return std::string(info.param.sourceFolder.empty() ? "Memory" : "MemoryTwoFileSystems");
                         });

// A case of the ground's; memory is set for one in memory.
std::unique_ptr<InstallCase> CaseOn(const Ground& ground, std::unique_ptr<MemoryInstallFiles>& memory) {
    memory.reset(ground.memory.empty() ? nullptr : new MemoryInstallFiles(ground.memory));
    return std::unique_ptr<InstallCase>(new InstallCase(ground.sourceFolder, memory.get()));
}

// Each call of the install is, in turn, the one at which it dies.
TEST_P(InstallGrounds, StoppedDeadAtAnyCallTheRecoveryFindsTheOldTreeOrTheNew) { KillAtEveryCall(GetParam()); }

// A recovery that dies in its turn is carried out by the next one.
TEST_P(InstallGrounds, ARecoveryStoppedDeadIsCarriedOutByTheNext) {
    std::unique_ptr<MemoryInstallFiles> memory;
    const std::unique_ptr<InstallCase> counted = CaseOn(GetParam(), memory);
    const int installCalls = CountCalls([&](IInstallFileOps& ops) { counted->Run(ops); }, counted->Ops());
    for (int killAt = 1; killAt < installCalls; killAt += 3) {
        for (int recoveryKillAt = 1;; ++recoveryKillAt) {
            const std::unique_ptr<InstallCase> install = CaseOn(GetParam(), memory);
            KillingOps killing(install->Ops(), killAt);
            EXPECT_THROW(install->Run(killing), Killed);
            if (memory) memory->PowerCut();
            KillingOps killingRecovery(install->Ops(), recoveryKillAt);
            bool killed = false;
            try {
                install->Recover(killingRecovery);
            } catch (const Killed&) {
                killed = true;
            }
            if (killed && memory) memory->PowerCut();
            if (killed) install->Recover();
            const Tree tree = install->app.Snapshot();
            EXPECT_TRUE(tree == install->oldTree || tree == install->newTree)
                << "install killed at " << killAt << ", recovery at " << recoveryKillAt << ": "
                << Difference(tree, install->oldTree, install->newTree);
            if (!killed) break;
        }
    }
}

// In memory the running program's file table runs on every system.
TEST(InstallTree, InMemoryARunningFileStoppedDeadAtAnyCallALaterStartFindsTheOldTreeOrTheNew) {
    KillAtEveryCallWhileAExeRuns(true, [](InstallCase& install, MemoryInstallFiles* memory) {
        return std::unique_ptr<ProgramRun>(new ProgramInMemory(*memory, install.app / "a.exe"));
    });
}

// Any one call that fails ends the install: the old tree is back at once,
// with no journal left; or the failure came too late to matter.
TEST_P(InstallGrounds, AnyFailedCallLeavesTheOldTreeOrTheNew) {
    std::unique_ptr<MemoryInstallFiles> memory;
    for (int failAt = 1;; ++failAt) {
        const std::unique_ptr<InstallCase> install = CaseOn(GetParam(), memory);
        FailingOps failing(install->Ops(), failAt);
        const InstallResult result = install->Run(failing);
        const Tree tree = install->app.Snapshot();
        if (failing.calls < failAt) {
            EXPECT_EQ(result, InstallResult::Installed);
            break;
        }
        if (result == InstallResult::Installed) {
            EXPECT_EQ(tree, install->newTree) << "call " << failAt << " failed";
            continue;
        }
        EXPECT_TRUE(result == InstallResult::RolledBack || result == InstallResult::Refused) << "call " << failAt;
        EXPECT_EQ(tree, install->oldTree) << "call " << failAt << " failed: "
                                          << Difference(tree, install->oldTree, install->newTree);
        EXPECT_FALSE(install->app.Exists("PatchTemp/install.journal")) << "call " << failAt;
        EXPECT_EQ(install->Recover(), RecoveryResult::Nothing) << "call " << failAt;
    }
}

// The commit fails, and the old a.exe cannot be put back for the first
// heldTries tries of the roll-back: a program still holds the new one.
class HeldDuringRollBack : public WatchedOps {
public:
    HeldDuringRollBack(IInstallFileOps& real, const InstallCase& install, int heldTries)
        : WatchedOps(real), install_(install), heldTries_(heldTries) {}
    int refusedPutBacks = 0;

private:
    bool Let(const std::string& call) override {
        ++calls;
        const InstallPaths paths = install_.Paths();
        const std::string commit = "RenameOver " + platform::JoinPath(paths.workFolder, kJournalName) + " ";
        if (call.rfind(commit, 0) == 0) return false;
        const std::string putBack = " " + platform::JoinPath(paths.appFolder, "a.exe");
        const bool isPutBack = call.rfind("RenameOver " + platform::JoinPath(paths.workFolder, kBackupFolderName), 0) == 0 &&
                               call.size() > putBack.size() &&
                               call.compare(call.size() - putBack.size(), putBack.size(), putBack) == 0;
        if (!isPutBack || (heldTries_ >= 0 && refusedPutBacks >= heldTries_)) return true;
        ++refusedPutBacks;
        return false;
    }
    const InstallCase& install_;
    int heldTries_;  // -1: held for good
};

// A failed install is rolled back at once: a file held for a while is
// waited for, one held past the wait leaves the journal, naming the file.
TEST(InstallTree, ARollBackWaitsForAHeldFileThenLeavesTheJournal) {
    struct Case {
        const char* name;
        int heldTries;
        std::chrono::milliseconds wait;
        InstallResult result;
    };
    for (const Case& c : {Case{"let go within the wait", 2, std::chrono::seconds(30), InstallResult::RolledBack},
                          Case{"held past the wait", -1, std::chrono::milliseconds(0), InstallResult::Broken}}) {
        InstallCase install;
        HeldDuringRollBack held(SystemInstallFileOps(), install, c.heldTries);
        InstallOptions options = Unpaused();
        options.heldWait = c.wait;
        std::string reason;
        EXPECT_EQ(InstallTree(held, install.Paths(), options, &reason), c.result) << c.name;
        EXPECT_EQ(reason.rfind("cannot commit", 0), 0u) << c.name << ": " << reason;
        if (c.result == InstallResult::RolledBack) {
            EXPECT_EQ(held.refusedPutBacks, 2) << c.name;
            EXPECT_EQ(install.app.Snapshot(), install.oldTree) << c.name;
            EXPECT_FALSE(install.app.Exists("PatchTemp/install.journal")) << c.name;
            continue;
        }
        const std::string stuck = ", and cannot put back " + platform::JoinPath(install.app.path(), "a.exe");
        EXPECT_NE(reason.find(stuck), std::string::npos) << c.name << ": " << reason;
        EXPECT_TRUE(install.app.Exists("PatchTemp/install.journal")) << c.name;
        // Once it is let go, the next start brings the old tree back.
        EXPECT_EQ(install.Recover(SystemInstallFileOps()), RecoveryResult::RolledBack) << c.name;
        EXPECT_EQ(install.app.Snapshot(), install.oldTree) << c.name;
    }
}

TEST(InstallTree, AFileWhereThePackageHasAFolderRefusesItWithNothingTouched) {
    InstallCase install;
    install.app.Write("PatchTemp/temp/owner.cfg/inner.txt", "a folder in the package");
    const Tree before = install.app.Snapshot();
    std::string reason;
    EXPECT_EQ(InstallTree(SystemInstallFileOps(), install.Paths(), Unpaused(), &reason), InstallResult::Refused);
    EXPECT_NE(reason.find("owner.cfg"), std::string::npos) << reason;
    EXPECT_EQ(install.app.Snapshot(), before);
    EXPECT_FALSE(install.app.Exists("PatchTemp/install.journal"));
}

TEST(InstallTree, AFolderWhereThePackageHasAFileRefusesIt) {
    InstallCase install;
    // InstallCase puts a file z.txt in the package; here the program folder has a folder of that
    // name with something in it.
    install.app.Write("z.txt/owner.txt", "the owner's folder");
    EXPECT_EQ(install.Run(SystemInstallFileOps()), InstallResult::Refused);
    EXPECT_EQ(install.app.Read("z.txt/owner.txt"), "the owner's folder");
}

TEST(InstallTree, TheCallsComeInTheirDurableOrder) {
    InstallCase install;
    RecordingOps recording(SystemInstallFileOps());
    ASSERT_EQ(install.Run(recording), InstallResult::Installed);
    const std::vector<std::string>& calls = recording.recorded;
    // The helpers return calls.size() for a call that was not made. That is past the real indexes,
    // so a check that it came before another call fails.
    auto first = [&](const std::string& prefix) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0) return i;
        return calls.size();
    };
    auto last = [&](const std::string& prefix) {
        size_t found = calls.size();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0) found = i;
        return found;
    };
    // Compares the whole text, because "SyncFolder " with the program folder's path is also the
    // beginning of the calls for the folders below it.
    auto lastExactly = [&](const std::string& call) {
        size_t found = calls.size();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call) found = i;
        return found;
    };
    const size_t journal = first("WriteFileDurably");
    const size_t sync = first("SyncFiles");
    const size_t firstRename = first("RenameOver");
    // The commit is itself a rename, the last one; the check on install.committed below confirms
    // that this index is the right one.
    const size_t commit = last("RenameOver");
    size_t lastPut = firstRename;  // the last rename of a file into the program folder
    for (size_t i = firstRename; i < commit; ++i)
        if (calls[i].rfind("RenameOver", 0) == 0) lastPut = i;
    const std::string backups = platform::JoinPath(install.Paths().workFolder, "backup");
    ASSERT_LT(journal, calls.size());
    // Before the journal, only the work folder's backup folder is made.
    for (size_t i = 0; i < journal; ++i) EXPECT_EQ(calls[i], "CreateFolder " + backups);
    EXPECT_LT(sync, first("KeepBackup")) << "the new data is durable before anything is replaced";
    EXPECT_LT(first("SyncFolder " + backups), firstRename) << "the old files are kept durably first";
    // A sync made before the last backup would not cover that backup's name, so even the first
    // sync has to come after it.
    EXPECT_GT(first("SyncFolder " + backups), last("KeepBackup"));
    EXPECT_NE(calls[commit].find("install.committed"), std::string::npos) << calls[commit];
    for (const std::string& folder : {install.app.path(), platform::JoinPath(install.app.path(), "sub")}) {
        // A folder may be synced more than once. What counts is the last time, which must fall
        // between the final file rename and the commit, or the commit could outlive the names it
        // vouches for.
        const size_t synced = lastExactly("SyncFolder " + folder);
        EXPECT_LT(synced, commit) << folder << " is durable before the commit";
        EXPECT_GT(synced, lastPut) << folder << " is synced after the renames";
    }
}

TEST(InstallJournal, ReadsBackWhatItWrites) {
    Journal journal;
    journal.newFolders = {"new", "new\\deep"};
    JournalFile odd;
    odd.path = "sub\\a name with spaces\nand a line";
    odd.action = FileAction::KeepBeside;
    odd.copied = true;
    odd.besideNumber = 12;
    JournalFile plain;
    plain.path = "x";
    plain.besideFolder = true;
    JournalFile aside;
    aside.path = "app.exe";
    aside.action = FileAction::SetAside;
    aside.besideNumber = 3;
    journal.files = {odd, plain, aside};
    const std::string text = FormatJournal(journal);
    Journal read;
    ASSERT_TRUE(ParseJournal(text, read));
    EXPECT_EQ(read.newFolders, journal.newFolders);
    ASSERT_EQ(read.files.size(), 3u);
    EXPECT_EQ(read.files[0].path, odd.path);
    EXPECT_TRUE(read.files[0].copied);
    EXPECT_EQ(read.files[0].action, FileAction::KeepBeside);
    EXPECT_EQ(read.files[0].besideNumber, 12u);
    EXPECT_EQ(read.files[1].path, "x");
    EXPECT_EQ(read.files[1].action, FileAction::Add);
    EXPECT_FALSE(read.files[1].copied);
    EXPECT_TRUE(read.files[1].besideFolder);
    EXPECT_NE(text.find("\nF N M B0 1 x\n"), std::string::npos) << text;
    EXPECT_EQ(read.files[2].action, FileAction::SetAside);
    EXPECT_EQ(read.files[2].besideNumber, 3u);
    EXPECT_EQ(BackupPath("w", read.files[2], 2, "app.exe"), platform::SetAsideName("app.exe") + ".3");
    // Any cut of it is no journal.
    for (size_t length = 0; length < text.size(); ++length) {
        EXPECT_FALSE(ParseJournal(text.substr(0, length), read)) << length;
    }
}

// A set-aside file's first free name has no number, as journals wrote it before.
TEST(InstallJournal, ASetAsideWithoutANumberIsTheFirstName) {
    Journal read;
    ASSERT_TRUE(ParseJournal("velmora install journal 1\nF E M A 7 app.exe\nend\n", read));
    ASSERT_EQ(read.files.size(), 1u);
    EXPECT_EQ(read.files[0].action, FileAction::SetAside);
    EXPECT_EQ(read.files[0].besideNumber, 0u);
    EXPECT_EQ(FormatJournal(read), "velmora install journal 1\nF E M A 7 app.exe\nend\n");
}

// A journal's names never reach outside the program folder: such a journal
// is not carried out at all.
TEST(InstallJournal, ANameOutsideTheProgramFolderIsNotCarriedOut) {
    // The second path enters sub, then climbs two levels, ending one above the program folder;
    // looking only at how a path begins would miss it.
    for (const char* path : {"..\\outside.txt", "sub/../../outside.txt", "/etc/outside.txt", "C:\\outside.txt"}) {
        TempFolder app;
        app.Write("PatchTemp/x", "");
        JournalFile file;
        file.path = path;
        Journal journal;
        journal.files = {file};
        app.Write("PatchTemp/install.journal", FormatJournal(journal));
        EXPECT_EQ(RecoverInstall(SystemInstallFileOps(), app.path(), app / "PatchTemp"), RecoveryResult::Failed)
            << path;
        // The refused journal stays where it was, so Failed does not pass for a finished recovery
        // on the next start.
        EXPECT_TRUE(app.Exists("PatchTemp/install.journal")) << path;
    }
}

}  // namespace
