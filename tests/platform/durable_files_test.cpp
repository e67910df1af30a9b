// The durable renames, copies and syncs as every system keeps them: what
// takes a name, what stays under the backup, and which bits and times go
// along.

#include "platform/durable_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "support/file_facts.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The case's own name in the test's.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    // googletest appends this to the test name, so names within one table must be unique and hold
    // only letters, digits and underscores.
    return info.param.name;
}

// The old and new files get different times, so a write time alone tells which of the two a name
// now holds.
constexpr int64_t kOldTime = 1000000000;  // 2001-09-09
constexpr int64_t kNewTime = 1500000000;  // 2017-07-14

// A real folder whose files are writable again before it goes: a read-only
// file would keep Windows from removing it.
class DurableFiles : public testing::Test {
protected:
    // Runs while root still exists, since members are destroyed only after TearDown. The error
    // code overloads keep a failed listing from throwing; the loop just ends.
    void TearDown() override {
        std::error_code error;
        for (fs::recursive_directory_iterator it(root.path(), error), end; !error && it != end; it.increment(error)) {
            // The link check comes first because is_regular_file follows links, and the
            // permissions of a link's target are not to be touched.
            if (!it->is_symlink() && it->is_regular_file()) SetPermissions(it->path().string(), 0644);
        }
    }

    // A file with that content, write time and permission bits.
    void Make(const std::string& name, const std::string& content, int64_t time, uint32_t mode) const {
        // The order matters: writing later would change the time, and a read-only mode set earlier
        // could block the steps after it.
        root.Write(name, content);
        // A failed ASSERT leaves only this helper, not the test that called it; the test runs on
        // but is marked as failed.
        ASSERT_TRUE(SetTimesOf(root / name, time, time)) << name;
        ASSERT_TRUE(SetPermissions(root / name, mode)) << name;
    }

    // Lists only the top level, by name and without order. Comparing it with an exact set also
    // reveals leftover temporary files.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(root.path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TempFolder root;
};

// Permission bits for the file being replaced and for the one taking its place. They vary
// separately because the result must carry the replacement's bits, while the backup carries the
// target's.
struct ModesCase {
    const char* name;
    uint32_t targetMode;
    uint32_t replacementMode;
};
void PrintTo(const ModesCase& c, std::ostream* out) { *out << c.name; }

const ModesCase kModes[] = {
    {"Ordinary", 0644, 0644},
    {"ReadOnlyTarget", 0444, 0644},
    {"ReadOnlyReplacement", 0644, 0444},
    {"ExecutableReplacement", 0644, 0755},
};

// Takes root and the helpers from DurableFiles and the row from WithParamInterface; TestWithParam
// would bring in a second testing::Test base.
class DurableFilesReplace : public DurableFiles, public testing::WithParamInterface<ModesCase> {};

// The old file kept, then the new one renamed over: the install's two halves.
TEST_P(DurableFilesReplace, PutsTheNewFileInPlaceAndKeepsTheOldUnderBackup) {
    const ModesCase& c = GetParam();
    Make("app.dll", "the old one", kOldTime, c.targetMode);
    Make("app.dll.new", "the new one, longer", kNewTime, c.replacementMode);

    ASSERT_TRUE(platform::KeepBackup(root / "app.dll", root / "app.dll.bak"));
    // Checked before the rename, so a backup that only comes right later would not pass.
    EXPECT_EQ(root.Read("app.dll.bak"), "the old one");
    ASSERT_TRUE(platform::RenameOver(root / "app.dll.new", root / "app.dll"));

    EXPECT_EQ(root.Read("app.dll"), "the new one, longer");
    const FileFacts now = FactsOf(root / "app.dll");
    // The expectation goes through KeptPermissions, not the raw mode, so that the same row can
    // serve every system.
    EXPECT_EQ(now.permissions, KeptPermissions(c.replacementMode));
    EXPECT_EQ(now.writeTime, kNewTime);
    EXPECT_EQ(root.Read("app.dll.bak"), "the old one");
    const FileFacts kept = FactsOf(root / "app.dll.bak");
    EXPECT_EQ(kept.permissions, KeptPermissions(c.targetMode));
    EXPECT_EQ(kept.writeTime, kOldTime);
    // Exactly two names: app.dll.new must be gone, because it was renamed and not copied.
    EXPECT_EQ(Entries(), (std::set<std::string>{"app.dll", "app.dll.bak"}));
}

TEST_P(DurableFilesReplace, RenameOverPutsTheFileInPlaceWithItsBitsAndTime) {
    const ModesCase& c = GetParam();
    Make("to", "old", kOldTime, c.targetMode);
    Make("from", "new", kNewTime, c.replacementMode);

    ASSERT_TRUE(platform::RenameOver(root / "from", root / "to"));

    EXPECT_EQ(root.Read("to"), "new");
    EXPECT_EQ(FactsOf(root / "to").permissions, KeptPermissions(c.replacementMode));
    EXPECT_EQ(FactsOf(root / "to").writeTime, kNewTime);
    // Without a KeepBackup first, the old content goes away and no backup appears by itself.
    EXPECT_EQ(Entries(), (std::set<std::string>{"to"}));
}

TEST_P(DurableFilesReplace, CopyFileAsKeepsContentBitsAndTime) {
    // Only the replacement's mode is used, so the Ordinary and ReadOnlyTarget rows both copy a
    // 0644 file.
    const uint32_t mode = GetParam().replacementMode;
    // 300003 bytes with a distinct ending, so a copy made in pieces that loses its last part is
    // noticed.
    Make("source", std::string(300000, 'c') + "end", kNewTime, mode);

    ASSERT_TRUE(platform::CopyFileAs(root / "source", root / "copy"));

    EXPECT_EQ(root.Read("copy"), root.Read("source"));
    EXPECT_EQ(FactsOf(root / "copy").permissions, KeptPermissions(mode));
    EXPECT_EQ(FactsOf(root / "copy").writeTime, kNewTime);
    // Copying must leave the source's own write time alone too.
    EXPECT_EQ(FactsOf(root / "source").writeTime, kNewTime);
}

INSTANTIATE_TEST_SUITE_P(Modes, DurableFilesReplace, testing::ValuesIn(kModes), CaseName<ModesCase>);

// What makes keeping the old file, or the rename over it, fail: the old
// file stays in place as it was.
struct FailedReplaceCase {
    // Each row breaks one half: a taken backup name stops KeepBackup, and a missing replacement
    // stops RenameOver after the backup was made.
    const char* name;
    bool backupTaken;
    bool replacementMissing;
};
void PrintTo(const FailedReplaceCase& c, std::ostream* out) { *out << c.name; }

class DurableFilesFailedReplace : public DurableFiles, public testing::WithParamInterface<FailedReplaceCase> {};

TEST_P(DurableFilesFailedReplace, LeavesTheOldFileInPlace) {
    const FailedReplaceCase& c = GetParam();
    Make("app.dll", "the old one", kOldTime, 0644);
    if (!c.replacementMissing) root.Write("app.dll.new", "the new one");
    if (c.backupTaken) root.Write("app.dll.bak", "someone else's");

    const bool kept = platform::KeepBackup(root / "app.dll", root / "app.dll.bak");
    // A taken backup name is the one reason here for KeepBackup to fail; a missing replacement
    // does not concern it.
    EXPECT_EQ(kept, !c.backupTaken);
    // The rename is tried only once a backup exists. In these rows that is the case without a
    // replacement, so it must fail.
    if (kept) {
        EXPECT_FALSE(platform::RenameOver(root / "app.dll.new", root / "app.dll"));
    }

    // Holds even after a successful KeepBackup, which shows that the old file keeps its name while
    // the backup is made and no moment between the two steps leaves app.dll missing.
    EXPECT_EQ(root.Read("app.dll"), "the old one");
    EXPECT_EQ(FactsOf(root / "app.dll").writeTime, kOldTime);
    if (c.backupTaken) {
        // An existing backup is refused, not overwritten.
        EXPECT_EQ(root.Read("app.dll.bak"), "someone else's");
    }
    if (!c.replacementMissing) {
        EXPECT_EQ(root.Read("app.dll.new"), "the new one");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DurableFilesFailedReplace,
                         testing::Values(FailedReplaceCase{"BackupNameTaken", true, false},
                                         FailedReplaceCase{"ReplacementMissing", false, true}),
                         CaseName<FailedReplaceCase>);

// A copy that cannot be made leaves what is there as it was.
struct RefusedCopyCase {
    // Source and target are names within root; the test creates "file", "taken" and "folder", so
    // "missing" and "new" stand for names that do not exist.
    const char* name;
    const char* source;
    const char* target;
};
void PrintTo(const RefusedCopyCase& c, std::ostream* out) { *out << c.name; }

class DurableFilesRefusedCopy : public DurableFiles, public testing::WithParamInterface<RefusedCopyCase> {};

TEST_P(DurableFilesRefusedCopy, LeavesEverythingAsItWas) {
    const RefusedCopyCase& c = GetParam();
    root.Write("file", "source");
    root.Write("taken", "already here");
    fs::create_directory(root / "folder");
    // Taken after the setup, so a difference later can only come from the copy.
    const std::set<std::string> before = Entries();

    EXPECT_FALSE(platform::CopyFileAs(root / c.source, root / c.target));

    // Also rules out an empty or partial "new" left behind when the source is missing or is a
    // folder.
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(root.Read("taken"), "already here");
    EXPECT_TRUE(FactsOf(root / "folder").folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, DurableFilesRefusedCopy,
                         testing::Values(RefusedCopyCase{"TargetIsAFile", "file", "taken"},
                                         RefusedCopyCase{"TargetIsAFolder", "file", "folder"},
                                         RefusedCopyCase{"SourceMissing", "missing", "new"},
                                         RefusedCopyCase{"SourceIsAFolder", "folder", "new"}),
                         CaseName<RefusedCopyCase>);

// Whatever stood under the name, the whole new content and nothing beside it.
struct DurableWriteCase {
    const char* name;
    const char* before;  // nullptr: no file
    // Used only when there is a file before; the NoFileBefore row ignores it.
    uint32_t mode;
};
void PrintTo(const DurableWriteCase& c, std::ostream* out) { *out << c.name; }

class DurableFilesWrite : public DurableFiles, public testing::WithParamInterface<DurableWriteCase> {};

TEST_P(DurableFilesWrite, ReplacesTheWholeFile) {
    const DurableWriteCase& c = GetParam();
    // Only the first character of before counts, repeated 100000 times. That is far longer than
    // the new content, so overwriting without cutting the file short would leave a visible tail.
    if (c.before != nullptr) Make("journal", std::string(100000, *c.before), kOldTime, c.mode);
    // The zero byte is added as a char, since a literal would end there. The content is 12 + 1 + 7
    // = 20 bytes, and a write that stopped at the zero would give only 12.
    const std::string content = std::string("step 1 done\n") + '\0' + "step 2\n";

    ASSERT_TRUE(platform::WriteFileDurably(root / "journal", content));

    std::string read;
    ASSERT_TRUE(platform::ReadWholeFile(root / "journal", read));
    EXPECT_EQ(read, content);
    EXPECT_EQ(Entries(), (std::set<std::string>{"journal"}));  // no temporary file left
}

INSTANTIATE_TEST_SUITE_P(Cases, DurableFilesWrite,
                         testing::Values(DurableWriteCase{"NoFileBefore", nullptr, 0644},
                                         DurableWriteCase{"LongerFileBefore", "x", 0644},
                                         DurableWriteCase{"ReadOnlyFileBefore", "r", 0444}),
                         CaseName<DurableWriteCase>);

TEST_F(DurableFiles, WriteFileDurablyInAMissingFolderFailsAndMakesNothing) {
    // The missing folder is not created on the way; the empty listing below confirms it.
    EXPECT_FALSE(platform::WriteFileDurably(root / "missing/journal", "x"));
    EXPECT_TRUE(Entries().empty());
}

TEST_F(DurableFiles, ReadWholeFileReadsAllBytesAndFailsOnAMissingFile) {
    std::string bytes;
    // The pattern repeats every 251 bytes, which does not divide a power-of-two buffer size, so a
    // block read twice or skipped would shift it. It also holds zero bytes and line ends, which a
    // text-mode read could alter.
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i % 251);
    root.Write("data", bytes);
    // The old content must be replaced, not appended to.
    std::string read = "stale";
    ASSERT_TRUE(platform::ReadWholeFile(root / "data", read));
    EXPECT_EQ(read, bytes);
    EXPECT_FALSE(platform::ReadWholeFile(root / "missing", read));
    EXPECT_FALSE(platform::ReadWholeFile(root.path(), read));  // a folder is no file
}

struct CanReplaceCase {
    // The target is relative to root, and its parent may be missing or may be a file, as in
    // "missing/new" and "file/new".
    const char* name;
    const char* target;
    bool expected;
};
void PrintTo(const CanReplaceCase& c, std::ostream* out) { *out << c.name; }

class DurableFilesCanReplace : public DurableFiles, public testing::WithParamInterface<CanReplaceCase> {};

TEST_P(DurableFilesCanReplace, TellsWhetherTheNameCanTakeANewFile) {
    const CanReplaceCase& c = GetParam();
    root.Write("file", "x");
    // Being read-only does not count against a target, in line with the ReadOnlyTarget row, where
    // the rename over such a file succeeds.
    Make("read-only", "x", kOldTime, 0444);
    fs::create_directory(root / "folder");

    EXPECT_EQ(platform::CanReplace(root / c.target), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DurableFilesCanReplace,
                         testing::Values(CanReplaceCase{"AFile", "file", true},
                                         CanReplaceCase{"AReadOnlyFile", "read-only", true},
                                         CanReplaceCase{"ANewName", "new", true},
                                         CanReplaceCase{"AFolderInItsPlace", "folder", false},
                                         CanReplaceCase{"AMissingFolder", "missing/new", false},
                                         CanReplaceCase{"AFileAsTheFolder", "file/new", false}),
                         CaseName<CanReplaceCase>);

TEST_F(DurableFiles, TwoFoldersOfOneTemporaryFolderAreOneFileSystem) {
    fs::create_directory(root / "a");
    fs::create_directory(root / "b");
    root.Write("b/file", "x");
    EXPECT_TRUE(platform::SameFileSystem(root / "a", root / "b"));
    // A file can be asked about as well as a folder.
    EXPECT_TRUE(platform::SameFileSystem(root / "a", root / "b/file"));
}

TEST_F(DurableFiles, SyncFilesTakesEveryFileAndLeavesItsBitsAndTime) {
    // An empty list counts as success, so callers need no check of their own.
    EXPECT_TRUE(platform::SyncFiles({}));
    Make("a", "a", kOldTime, 0644);
    Make("sub/b", "b", kOldTime, 0644);
    // Syncing must work on a file that cannot be opened for writing under its own bits, and must
    // not leave those bits changed.
    Make("read-only", "r", kOldTime, 0444);

    EXPECT_TRUE(platform::SyncFiles({root / "a", root / "sub/b", root / "read-only"}));

    EXPECT_EQ(FactsOf(root / "read-only").permissions, KeptPermissions(0444));
    EXPECT_EQ(FactsOf(root / "read-only").writeTime, kOldTime);
    EXPECT_EQ(root.Read("a"), "a");
    // One missing file makes the whole call fail, even though the other one exists.
    EXPECT_FALSE(platform::SyncFiles({root / "a", root / "missing"}));
}

// Success needs the folder to be there: a missing one is reported as a failure, not passed over as
// nothing to sync.
TEST_F(DurableFiles, SyncFolderTakesAnExistingFolderOnly) {
    fs::create_directory(root / "folder");
    EXPECT_TRUE(platform::SyncFolder(root / "folder"));
    EXPECT_TRUE(platform::SyncFolder(root.path()));
    EXPECT_FALSE(platform::SyncFolder(root / "missing"));
}

}  // namespace
