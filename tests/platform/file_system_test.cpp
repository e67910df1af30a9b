// The file layer on a real file system: what holds on every system.
// file_system_posix_test.cpp and file_system_win32_test.cpp hold what each
// system's files do of their own (modes, pipes, links, sharing).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "support/file_facts.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Every entry of a folder with its content ("/" for a folder), so a test
// sees both a changed file and a temporary file left behind.
std::map<std::string, std::string> Snapshot(const TempFolder& folder) {
    // A map sorts by name, so two snapshots compare equal whatever order the system lists the
    // entries in.
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        // Only one level is recorded: a folder counts as "/" whatever it holds, so a change inside
        // it does not show.
        entries[name] = entry.is_directory() ? "/" : folder.Read(name);
    }
    return entries;
}

// On POSIX a backslash is an ordinary character in a file name, so a call that failed to map it
// would act on an oddly named entry next to sub. The checks through root use forward slashes and
// would miss that entry.
TEST(BackslashPaths, NameTheSameObjectsInEveryOperation) {
    TempFolder root;
    const std::string base = root.path() + "\\";
    ASSERT_TRUE(platform::CreateFolder(base + "sub"));
    EXPECT_TRUE(fs::is_directory(root / "sub"));
    EXPECT_TRUE(platform::PathExists(base + "sub\\"));

    platform::OutputFile out;
    ASSERT_TRUE(out.Create(base + "sub\\a.bin"));
    ASSERT_TRUE(out.Write("abc", 3));
    // The second value is the write time, as the read below shows. It is set after the write,
    // which would otherwise move it again.
    ASSERT_TRUE(out.SetTimes(1000, 2000));
    ASSERT_TRUE(out.Close());
    int64_t writeTime = 0;
    ASSERT_TRUE(platform::ReadLastWriteTime(base + "sub\\a.bin", writeTime));
    EXPECT_EQ(writeTime, 2000);
    ASSERT_TRUE(platform::CopyFileOver(base + "sub\\a.bin", base + "sub\\b.bin"));
    EXPECT_EQ(root.Read("sub/b.bin"), "abc");

    platform::FolderListing listing;
    ASSERT_TRUE(listing.Open(base + "sub"));
    std::map<std::string, bool> names;
    for (platform::FolderEntry entry; listing.Next(entry);) names[entry.name] = entry.isFolder;
    // An open folder handle can keep Windows from removing the folder, so the listing is closed
    // before the clean-up below.
    listing.Close();
    EXPECT_EQ(names, (std::map<std::string, bool>{{".", true}, {"..", true}, {"a.bin", false}, {"b.bin", false}}));

    EXPECT_TRUE(platform::DeleteFileAt(base + "sub\\a.bin"));
    EXPECT_TRUE(platform::DeleteFileAt(base + "sub\\b.bin"));
    EXPECT_TRUE(platform::RemoveEmptyFolder(base + "sub"));
    EXPECT_FALSE(root.Exists("sub"));
}

// A walk as the install and the removal make it: into each sub-folder by
// its listing, each entry acted on through the folder it was listed in.
TEST(FolderListing, WalksATreeAndEmptiesIt) {
    TempFolder root;
    root.Write("tree/a.txt", "a");
    root.Write("tree/sub/b.txt", "b");
    root.Write("tree/sub/deeper/c.txt", "c");
    std::vector<std::string> seen;
    struct Walk {
        // Goes depth first, so a folder is empty by the time it is removed itself. The parameter
        // at is the path from the tree's root with its closing slash: c.txt is recorded with at
        // "sub/deeper/" as "sub/deeper/c.txt". The function returns void because ASSERT_TRUE needs
        // that; a failed one ends only the current level, and the caller goes on.
        static void Empty(platform::FolderListing& listing, const std::string& at, std::vector<std::string>& seen) {
            for (platform::FolderEntry entry; listing.Next(entry);) {
                // Both are listed as folders. Entering "." would never end, and ".." would lead
                // out of the tree.
                if (entry.name == "." || entry.name == "..") continue;
                seen.push_back(at + entry.name + (entry.isFolder ? "/" : ""));
                if (!entry.isFolder) {
                    EXPECT_FALSE(listing.IsLinkEntry(entry.name)) << entry.name;
                    EXPECT_TRUE(listing.DeleteEntry(entry.name)) << entry.name;
                    continue;
                }
                platform::FolderListing sub;
                ASSERT_TRUE(sub.OpenSubFolder(listing, entry.name)) << entry.name;
                // Refused while b.txt or c.txt is still inside: this call must never empty a
                // folder by itself.
                EXPECT_FALSE(listing.RemoveEmptyEntry(entry.name)) << "not empty yet: " << entry.name;
                Empty(sub, at + entry.name + "/", seen);
                // Closed before the removal, which Windows may not complete while a handle to the
                // folder is open.
                sub.Close();
                EXPECT_TRUE(listing.RemoveEmptyEntry(entry.name)) << entry.name;
            }
        }
    };
    platform::FolderListing tree;
    ASSERT_TRUE(tree.OpenTree(root / "tree"));
    Walk::Empty(tree, "", seen);
    tree.Close();
    // Listing order differs between systems. Once sorted, "sub/" stands ahead of "sub/b.txt",
    // being its beginning.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"a.txt", "sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.txt"}));
    EXPECT_TRUE(platform::RemoveEmptyFolder(root / "tree"));
    EXPECT_FALSE(root.Exists("tree"));
}

TEST(FolderListing, MissingFolderCannotBeOpened) {
    TempFolder root;
    root.Write("file", "x");
    platform::FolderListing listing, sub;
    // One name does not exist and the other is there but is no folder; both kinds of open must
    // refuse both.
    for (const char* name : {"missing", "file"}) {
        EXPECT_FALSE(listing.Open(root / name)) << name;
        EXPECT_FALSE(listing.OpenTree(root / name)) << name;
    }
    platform::FolderEntry entry;
    // After nothing but failed opens, Next reports the end and does not need an open listing.
    EXPECT_FALSE(listing.Next(entry));
    // The failed attempts must not spoil the object: the same listing opens a real folder now.
    ASSERT_TRUE(listing.OpenTree(root.path()));
    EXPECT_FALSE(sub.OpenSubFolder(listing, "file"));
    EXPECT_FALSE(sub.OpenSubFolder(listing, "missing"));
    EXPECT_FALSE(listing.DeleteEntry("missing"));
    EXPECT_FALSE(listing.IsLinkEntry("missing"));
}

TEST(AppendingFile, AddsWholePiecesAtTheEnd) {
    TempFolder root;
    root.Write("log.txt", "first\r\n");
    platform::AppendingFile file;
    ASSERT_TRUE(file.Open(root.path() + "\\log.txt"));
    EXPECT_TRUE(file.AppendWhole("second\r\n"));
    // Read while file is still open, so the piece must already have left any buffer of the object.
    EXPECT_EQ(root.Read("log.txt"), "first\r\nsecond\r\n");
    // Another writer's line in between: the next piece still goes at the end.
    platform::AppendingFile other;
    ASSERT_TRUE(other.Open(root / "log.txt"));
    EXPECT_TRUE(other.AppendWhole("other\r\n"));
    // The end has moved by the 7 bytes of "other\r\n" since file last wrote. Writing at a
    // remembered position would overwrite them.
    EXPECT_TRUE(file.AppendWhole("third\r\n"));
    EXPECT_EQ(root.Read("log.txt"), "first\r\nsecond\r\nother\r\nthird\r\n");
    // The parent folder is missing, and opening does not create it.
    EXPECT_FALSE(platform::AppendingFile().Open(root / "missing/log.txt"));
}

TEST(FreeSpace, IsKnownForAFolderAndZeroWhereNothingCanBeAsked) {
    TempFolder root;
    root.Write("file", "x");
    EXPECT_GT(platform::FreeSpace(root.path()), 0u);
    // A file is accepted as well as a folder, and the answer is the space where it lies.
    EXPECT_GT(platform::FreeSpace(root / "file"), 0u);
    EXPECT_GT(platform::FreeSpace(""), 0u);  // the current folder
    // Failure has no value of its own, so a caller cannot tell this zero from a disk that is full.
    EXPECT_EQ(platform::FreeSpace(root / "missing\\deeper"), 0u);
}

struct ModeCase {
    const char* what;
    uint32_t mode;
};

// googletest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ModeCase& c) { return out << c.what; }

// 0751 is rwxr-x--x, which differs from common defaults such as 0644 and 0755, so a copy that got
// a default instead of the source's mode is noticed.
constexpr ModeCase kModes[] = {
    {"program", 0751},
    {"read-only", 0444},
};

class CopyKeeps : public testing::TestWithParam<ModeCase> {};

TEST_P(CopyKeeps, TheSourcesModeAndWriteTime) {
    TempFolder root;
    // 307207 bytes: an odd size is no multiple of any even block size, so a copy in blocks has to
    // handle a short last one.
    std::string content(300 * 1024 + 7, '\0');
    // i * 7 alone repeats every 256 bytes. The second term shifts the pattern, so a block written
    // twice or in the wrong place shows: byte 0 is 0, but byte 256 is 1792 + 1, which is 1 after
    // the cut to a char.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
    root.Write("app.bin", content);
    // The times go first, because a file already made read-only may refuse to be opened for
    // changing them.
    ASSERT_TRUE(SetTimesOf(root / "app.bin", 111, 1234567890));
    ASSERT_TRUE(SetPermissions(root / "app.bin", GetParam().mode));

    ASSERT_TRUE(platform::CopyFileOver(root / "app.bin", root / "copy.bin"));
    EXPECT_EQ(root.Read("copy.bin"), content);
    const FileFacts copy = FactsOf(root / "copy.bin");
    // Not every system stores all nine permission bits; Windows files have just a read-only
    // attribute. The expected value is therefore reduced in the same way.
    EXPECT_EQ(copy.permissions, KeptPermissions(GetParam().mode));
    EXPECT_EQ(copy.writeTime, 1234567890);
    EXPECT_EQ(Snapshot(root).size(), 2u);  // no temporary file left
    // Makes both files writable again, since Windows will not delete a read-only file when the
    // folder is cleared.
    SetPermissions(root / "app.bin", 0644);
    SetPermissions(root / "copy.bin", 0644);
}

INSTANTIATE_TEST_SUITE_P(Modes, CopyKeeps, testing::ValuesIn(kModes));

// The source is "src" in every case, and target is relative to the same folder. prepare is a plain
// function pointer, so the lambdas in the table cannot capture anything.
struct SkipCase {
    const char* what;
    void (*prepare)(const TempFolder&);
    const char* target;
};

std::ostream& operator<<(std::ostream& out, const SkipCase& c) { return out << c.what; }

const SkipCase kSkips[] = {
    {"missing source", [](const TempFolder& root) { root.Write("dst", "old"); }, "dst"},
    {"source is a folder",
     [](const TempFolder& root) {
         fs::create_directory(root / "src");
         root.Write("dst", "old");
     },
     "dst"},
    {"target is a folder",
     [](const TempFolder& root) {
         root.Write("src", "new");
         fs::create_directory(root / "dst");
     },
     "dst"},
    {"target folder missing", [](const TempFolder& root) { root.Write("src", "new"); }, "no/dst"},
};

class CopySkipped : public testing::TestWithParam<SkipCase> {};

TEST_P(CopySkipped, LeavesTheFolderAsItWas) {
    TempFolder root;
    GetParam().prepare(root);
    // Taken after prepare, so a difference can only come from the copy, including a temporary file
    // that a failed attempt left behind.
    const auto before = Snapshot(root);
    EXPECT_FALSE(platform::CopyFileOver(root / "src", root / GetParam().target));
    EXPECT_EQ(Snapshot(root), before);
    SetPermissions(root / "dst", 0644);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopySkipped, testing::ValuesIn(kSkips));

TEST(DeleteFileAt, RemovesAReadOnlyFileButNoFolder) {
    TempFolder root;
    root.Write("locked", "x");
    ASSERT_TRUE(SetPermissions(root / "locked", 0444));
    // POSIX asks for write permission on the folder only, while Windows refuses a file that has
    // the read-only attribute. The call has to succeed on both.
    EXPECT_TRUE(platform::DeleteFileAt(root / "locked"));
    EXPECT_FALSE(root.Exists("locked"));
    // False also means that nothing was there, so a caller that only wants the file gone must not
    // take it as a sign that the file remains.
    EXPECT_FALSE(platform::DeleteFileAt(root / "locked"));

    ASSERT_TRUE(platform::CreateFolder(root / "d"));
    EXPECT_FALSE(platform::CreateFolder(root / "d"));  // exists already
    EXPECT_FALSE(platform::DeleteFileAt(root / "d"));
    root.Write("d/inner", "y");
    // Two different refusals: first a folder that still holds something, then a path that is a
    // file and no folder.
    EXPECT_FALSE(platform::RemoveEmptyFolder(root / "d"));
    EXPECT_FALSE(platform::RemoveEmptyFolder(root / "d/inner"));
    EXPECT_TRUE(root.Exists("d/inner"));
}

struct OutputModeCase {
    const char* what;
    uint32_t mode;
};

std::ostream& operator<<(std::ostream& out, const OutputModeCase& c) { return out << c.what; }

// Opening a file applies the umask: under 022, a request for 0777 yields 0755. The full mode is
// reached only if it is set separately.
constexpr OutputModeCase kOutputModes[] = {
    {"beyond the umask", 0777},
    {"owner only", 0600},
    {"read-only", 0444},
};

class OutputMode : public testing::TestWithParam<OutputModeCase> {};

// A read-only file is still written, and dated, through the object that made it.
TEST_P(OutputMode, IsTheModeAskedAndTheFileIsWrittenAndDated) {
    TempFolder root;
    const std::string piece(16384, 'p');
    platform::OutputFile out;
    EXPECT_FALSE(out.Write("x", 1));  // nothing open
    ASSERT_TRUE(out.Create(root / "f", GetParam().mode));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(out.Write(piece.data(), piece.size()));
    EXPECT_TRUE(out.IsOpen());
    // Follows the writes, which would move the write time, and comes before Close, since a 0444
    // file could not simply be opened for writing again.
    ASSERT_TRUE(out.SetTimes(1000, 1700000000));
    ASSERT_TRUE(out.Close());
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(root.Read("f").size(), 4 * piece.size());
    const FileFacts facts = FactsOf(root / "f");
    EXPECT_EQ(facts.permissions, KeptPermissions(GetParam().mode));
    EXPECT_EQ(facts.writeTime, 1700000000);
    SetPermissions(root / "f", 0644);
}

INSTANTIATE_TEST_SUITE_P(Modes, OutputMode, testing::ValuesIn(kOutputModes));

TEST(OutputFile, TruncatesWhatIsThere) {
    TempFolder root;
    root.Write("f", "longer than two");
    platform::OutputFile out;
    ASSERT_TRUE(out.Create(root / "f"));
    ASSERT_TRUE(out.Write("ab", 2));
    ASSERT_TRUE(out.Close());
    // Without truncation the 15 old characters would keep their tail and the file would read
    // "abnger than two".
    EXPECT_EQ(root.Read("f"), "ab");
    // Create was called without a mode, so this pins its default of 0644.
    EXPECT_EQ(FactsOf(root / "f").permissions, KeptPermissions(0644));
}

// Several threads read one file at offsets of their own, as the unpacking
// threads read the package: every piece is the file's own bytes.
TEST(InputFile, ReadsAtAnyOffsetFromManyThreadsAtOnce) {
    TempFolder root;
    std::string content(1 << 20, '\0');
    // The second term grows by one every 4093 bytes, so pieces that lie a multiple of 256 bytes
    // apart still differ and a read at a wrong offset is noticed.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 + i / 4093);
    root.Write("data", content);
    platform::InputFile file;
    ASSERT_TRUE(file.Open(root / "data"));
    ASSERT_EQ(file.Size(), content.size());

    // Each thread counts in its own element of a vector that never grows, so no lock is needed.
    // The result is judged on the main thread after the joins.
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> readers;
    for (size_t reader = 0; reader < wrong.size(); ++reader) {
        // reader is copied because the loop changes it while the threads run; everything else is
        // shared by reference and outlives the joins.
        readers.emplace_back([&, reader] {
            std::vector<char> piece(4099);
            for (size_t round = 0; round < 200; ++round) {
                // The remainder is at most 1044476, so a piece of 4099 bytes always ends inside
                // the file and a short read is an error here. Example: reader 1 in round 10 gives
                // 1055209, which wraps to offset 10732.
                const uint64_t offset = (reader * 7919 + round * 104729) % (content.size() - piece.size());
                const int64_t got = file.ReadAt(offset, piece.data(), piece.size());
                if (got != static_cast<int64_t>(piece.size()) ||
                    std::string(piece.data(), piece.size()) != content.substr(offset, piece.size())) {
                    ++wrong[reader];
                }
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));

    char tail[16];
    EXPECT_EQ(file.ReadAt(content.size() - 5, tail, sizeof tail), 5);  // short only at the end
    EXPECT_EQ(std::string(tail, 5), content.substr(content.size() - 5));
    // An offset beyond the end counts as the end and gives 0 bytes, not an error.
    EXPECT_EQ(file.ReadAt(content.size() + 10, tail, sizeof tail), 0);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Open(root / "missing"));
}

TEST(ReadLastWriteTime, FailsForAMissingFile) {
    TempFolder root;
    // 7 is a marker: a failed call must leave the caller's variable as it was.
    int64_t writeTime = 7;
    EXPECT_FALSE(platform::ReadLastWriteTime(root / "missing", writeTime));
    EXPECT_EQ(writeTime, 7);
}

}  // namespace
