// Opening and closing, the handle tests, the count query, and lookups by
// index through the one-record cache and the forward walk.

#include <cstring>
#include <filesystem>

#include "zip_test_support.h"

namespace {

using UnzipHandle = ZipTest;

// Gives items 0 to 4 in the order of the list, each holding "content of " plus its own name. The
// tests rely on that order for their indexes and on that text for sizes and contents.
std::vector<TestZipItem> FiveItems() {
    std::vector<TestZipItem> items;
    for (const char* name : {"zero.txt", "one.txt", "two.txt", "three.txt", "four.txt"}) {
        items.push_back({name, std::string("content of ") + name});
    }
    return items;
}

TEST_F(UnzipHandle, MissingArchiveGivesNoHandle) {
    // Set to success first, so that the error code checked below can only come from OpenZip.
    lastUnzipResult = ZIP_OK;
    EXPECT_EQ(OpenZip(folder_ / "missing.zip"), nullptr);
    EXPECT_EQ(lastUnzipResult, ZIP_ERR_FILE);
}

TEST_F(UnzipHandle, FileThatIsNoArchiveGivesNoHandle) {
    // Starts with the signature of a local header, but no end record follows, so the first bytes
    // alone must not make it pass as an archive.
    folder_.Write("not.zip", "PK\x03\x04 this is not a zip archive at all");
    EXPECT_EQ(OpenZip(folder_ / "not.zip"), nullptr);
    EXPECT_EQ(lastUnzipResult, ZIP_ERR_FILE);
}

TEST_F(UnzipHandle, WithoutHandleEveryOperationGivesArgs) {
    ZipEntry entry;
    EXPECT_EQ(SetZipBaseFolder(nullptr, "x"), ZIP_ERR_ARGS);
    EXPECT_EQ(GetZipItem(nullptr, -1, entry), ZIP_ERR_ARGS);
    EXPECT_EQ(UnzipItem(nullptr, 0, "a"), ZIP_ERR_ARGS);
    // The code is reset because CloseZip has to record its own failure as well as return it.
    lastUnzipResult = ZIP_OK;
    EXPECT_EQ(CloseZip(nullptr), ZIP_ERR_ARGS);
    EXPECT_EQ(lastUnzipResult, ZIP_ERR_ARGS);
}

TEST_F(UnzipHandle, HandleOfAnotherModeIsRefusedAndKept) {
    ZipHandle other;  // lives on, CloseZip must not free it
    other.mode = 2;
    ZipEntry entry;
    EXPECT_EQ(SetZipBaseFolder(&other, "x"), ZIP_ERR_MODE);
    EXPECT_EQ(GetZipItem(&other, -1, entry), ZIP_ERR_MODE);
    EXPECT_EQ(UnzipItem(&other, 0, "a"), ZIP_ERR_MODE);
    EXPECT_EQ(CloseZip(&other), ZIP_ERR_MODE);
    EXPECT_EQ(lastUnzipResult, ZIP_ERR_MODE);
}

TEST_F(UnzipHandle, CountQueryOfAnEmptyArchive) {
    // minizip finds no end record at offset 0, so the empty archive sits
    // behind a few bytes, as behind a self-extractor's code.
    std::ofstream(ArchivePath(), std::ios::binary) << "stub" << BuildZip({});
    // Kept in the fixture's handle_, so TearDown closes it even when an assertion ends the test
    // early.
    handle_ = OpenZip(ArchivePath());
    ASSERT_NE(handle_, nullptr);
    EXPECT_EQ(lastUnzipResult, ZIP_OK);
    ZipEntry entry;
    // A value no count here can have: the 0 expected below must have been written by the query.
    entry.index = 99;
    EXPECT_EQ(GetZipItem(handle_, -1, entry), ZIP_OK);
    EXPECT_EQ(entry.index, 0);
    // With no items even index 0 is out of range; only the count query at -1 succeeds.
    EXPECT_EQ(GetZipItem(handle_, 0, entry), ZIP_ERR_ARGS);
}

TEST_F(UnzipHandle, CountQueryClearsTheRecord) {
    ASSERT_NE(Open(FiveItems()), nullptr);
    ZipEntry entry;
    // Fills the record with a real item first, as otherwise the empty fields below would prove
    // nothing.
    ASSERT_EQ(GetZipItem(handle_, 2, entry), ZIP_OK);
    EXPECT_EQ(GetZipItem(handle_, -1, entry), ZIP_OK);
    // The count query returns the number of items in index, here 5, and not the index of the last
    // item, 4.
    EXPECT_EQ(entry.index, 5);
    EXPECT_STREQ(entry.name, "");
    EXPECT_EQ(entry.attributes, 0u);
    EXPECT_EQ(entry.writeTime, 0u);
    EXPECT_EQ(entry.uncompressedSize, 0u);
}

TEST_F(UnzipHandle, IndexOutOfRangeGivesArgsAndKeepsTheRecord) {
    ASSERT_NE(Open(FiveItems()), nullptr);
    ZipEntry entry;
    // Loads item 1, whose name must survive both refused lookups: -2 lies below the count query's
    // -1, and 5 is one past the last item.
    ASSERT_EQ(GetZipItem(handle_, 1, entry), ZIP_OK);
    EXPECT_EQ(GetZipItem(handle_, -2, entry), ZIP_ERR_ARGS);
    EXPECT_EQ(GetZipItem(handle_, 5, entry), ZIP_ERR_ARGS);
    EXPECT_STREQ(entry.name, "one.txt");
    EXPECT_EQ(UnzipItem(handle_, 5, "x"), ZIP_ERR_ARGS);
    // -1 asks for the count only in GetZipItem; UnzipItem has no such query and refuses it.
    EXPECT_EQ(UnzipItem(handle_, -1, "x"), ZIP_ERR_ARGS);
    EXPECT_EQ(lastUnzipResult, ZIP_ERR_ARGS);
    // Open set out/ as the base folder, yet neither that nor a refused item may create it.
    EXPECT_FALSE(folder_.Exists("out"));
}

TEST_F(UnzipHandle, LookupBehindTheWalkStartsAgainAtTheFirstItem) {
    ASSERT_NE(Open(FiveItems()), nullptr);
    ZipEntry entry;
    // Moves the walk on to item 3, so that item 1 below lies behind it and cannot be reached by
    // going forward.
    ASSERT_EQ(GetZipItem(handle_, 3, entry), ZIP_OK);
    EXPECT_EQ(entry.index, 3);
    EXPECT_STREQ(entry.name, "three.txt");
    ASSERT_EQ(GetZipItem(handle_, 1, entry), ZIP_OK);
    EXPECT_EQ(entry.index, 1);
    EXPECT_STREQ(entry.name, "one.txt");
    // 11 bytes of "content of " and 7 of the name make 18, which shows that the sizes too belong
    // to item 1 and not to item 3.
    EXPECT_EQ(entry.uncompressedSize, std::strlen("content of one.txt"));
    // and UnzipItem walks back too
    EXPECT_EQ(UnzipItem(handle_, 4, "four.txt"), ZIP_OK);
    EXPECT_EQ(UnzipItem(handle_, 0, "zero.txt"), ZIP_OK);
    EXPECT_EQ(folder_.Read(Out("four.txt")), "content of four.txt");
    EXPECT_EQ(folder_.Read(Out("zero.txt")), "content of zero.txt");
}

// The end record claims 65535 items for a directory of 100. Every claimed
// index is asked for, as a caller that trusts the count would: the walk stops
// at the directory's real end instead of starting again from item 0 for each.
TEST_F(UnzipHandle, EndRecordClaimingMoreItemsThanTheDirectoryHolds) {
    std::vector<TestZipItem> items;
    for (int number = 0; number < 100; ++number) items.push_back({"item" + std::to_string(number), "x"});
    std::ofstream(ArchivePath(), std::ios::binary) << BuildZipClaiming(items, 65535);
    handle_ = OpenZip(ArchivePath());
    ASSERT_NE(handle_, nullptr);
    // Set by hand because this test opens its specially built archive without the fixture's Open.
    SetZipBaseFolder(handle_, folder_ / "out");
    ZipEntry entry;
    ASSERT_EQ(GetZipItem(handle_, -1, entry), ZIP_OK);
    ASSERT_EQ(entry.index, 65535);
    std::vector<std::string> written;
    for (int32_t index = 0; index < 65535; ++index) {
        // Emptied each time, so that a name left by an earlier item cannot be taken for this
        // one's.
        entry.name[0] = '\0';
        const ZipResult lookup = GetZipItem(handle_, index, entry);
        const ZipResult write = UnzipItem(handle_, index, entry.name);
        ASSERT_EQ(lookup, write) << "item " << index;
        // Indexes 100 to 65534 are within the claimed count, so they pass the range check and fail
        // with ZIP_ERR_HEADER, not ZIP_ERR_ARGS.
        ASSERT_EQ(lookup, index < 100 ? ZIP_OK : ZIP_ERR_HEADER) << "item " << index;
        if (write == ZIP_OK) written.push_back(entry.name);
    }
    EXPECT_EQ(written.size(), 100u);
    EXPECT_EQ(written.back(), "item99");
    EXPECT_EQ(folder_.Read(Out("item99")), "x");
    // The real items stay within reach behind the end.
    ASSERT_EQ(GetZipItem(handle_, 42, entry), ZIP_OK);
    EXPECT_STREQ(entry.name, "item42");
}

TEST_F(UnzipHandle, SameIndexTwiceGivesTheSameRecord) {
    ASSERT_NE(Open(FiveItems()), nullptr);
    ZipEntry first, second;
    ASSERT_EQ(GetZipItem(handle_, 2, first), ZIP_OK);
    // Asks for the index just looked up, the case the one-record cache serves; the copy must agree
    // in each field compared below.
    ASSERT_EQ(GetZipItem(handle_, 2, second), ZIP_OK);
    EXPECT_EQ(second.index, first.index);
    EXPECT_STREQ(second.name, first.name);
    EXPECT_EQ(second.attributes, first.attributes);
    EXPECT_EQ(second.accessTime, first.accessTime);
    EXPECT_EQ(second.creationTime, first.creationTime);
    EXPECT_EQ(second.writeTime, first.writeTime);
    EXPECT_EQ(second.compressedSize, first.compressedSize);
    EXPECT_EQ(second.uncompressedSize, first.uncompressedSize);
}

TEST_F(UnzipHandle, WithoutBaseFolderItemsLandInTheCurrentFolder) {
    WriteZip(ArchivePath(), {{"here.txt", "here"}});
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current folder belongs to the whole process, so the old one is put back before the
    // results are checked. No base folder is set here, which makes the item's relative name
    // resolve against this folder.
    std::filesystem::current_path(folder_.path());
    handle_ = OpenZip(ArchivePath());
    ASSERT_NE(handle_, nullptr);
    ZipEntry entry;
    ASSERT_EQ(GetZipItem(handle_, 0, entry), ZIP_OK);
    const ZipResult written = UnzipItem(handle_, 0, entry.name);
    std::filesystem::current_path(previous);
    EXPECT_EQ(written, ZIP_OK);
    EXPECT_EQ(folder_.Read("here.txt"), "here");
}

TEST_F(UnzipHandle, CloseFreesTheHandle) {
    ASSERT_NE(Open(FiveItems()), nullptr);
    ZipEntry entry;
    ASSERT_EQ(UnzipItem(handle_, 0, "zero.txt"), ZIP_OK);  // the copy buffer exists now
    // Set to a failure first, so that the ZIP_OK below must come from CloseZip.
    lastUnzipResult = ZIP_ERR_FILE;
    EXPECT_EQ(CloseZip(handle_), ZIP_OK);
    // TearDown closes any handle that is not null, and this one is already freed.
    handle_ = nullptr;
    EXPECT_EQ(lastUnzipResult, ZIP_OK);
}

}  // namespace
