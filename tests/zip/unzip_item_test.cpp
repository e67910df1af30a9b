// Writing items below the base folder: folders, files and their data, and
// the items that fail without leaving a file behind.

#include <cstring>

#include "support/zip_fixtures.h"
#include "zip_test_support.h"

namespace {

using UnzipWrite = ZipTest;

// Looks every item up and writes it, as the unpacking step does.
std::vector<ZipResult> UnzipAll(ZipHandle* handle) {
    ZipEntry entry;
    // Index -1 asks for the number of items, which comes back in entry.index. The loop copies it
    // into count first because the lookups reuse the same entry.
    GetZipItem(handle, -1, entry);
    std::vector<ZipResult> results;
    for (int32_t index = 0, count = entry.index; index < count; ++index) {
        // A failed lookup leaves the name as it was. Without this, UnzipItem would be given the
        // previous item's name and could touch that file.
        entry.name[0] = '\0';
        GetZipItem(handle, index, entry);
        // The lookup's own result is dropped: UnzipItem is called in any case and its code is the
        // one reported.
        results.push_back(UnzipItem(handle, index, entry.name));
    }
    return results;
}

TEST_F(UnzipWrite, FoldersAndNestedFilesGetTheirFolders) {
    const std::string big(100000, 'z');
    // No item names a, c, c/d or c/e by itself, so these have to be made as parents. The backslash
    // name must end up in the same folder c as the one with slashes.
    ASSERT_NE(Open({FolderItem("a/b/"), {"c\\d\\stored.txt", "stored"}, DeflatedItem("c/e/deflated.txt", big),
                    {"top.txt", "top"}}),
              nullptr);
    EXPECT_EQ(UnzipAll(handle_), std::vector<ZipResult>(4, ZIP_OK));
    EXPECT_TRUE(FactsOf(folder_ / Out("a")).folder);
    EXPECT_TRUE(FactsOf(folder_ / Out("a/b")).folder);
    EXPECT_EQ(folder_.Read(Out("c/d/stored.txt")), "stored");
    EXPECT_EQ(folder_.Read(Out("c/e/deflated.txt")), big);
    EXPECT_EQ(folder_.Read(Out("top.txt")), "top");
}

// Larger than every buffer beneath the copy loop, compressed and not: text
// that deflates well, then bytes that hardly deflate at all.
std::string LongContent() {
    // The lines come to 428890 bytes, and with 700000 bytes of noise the content is 1128890 bytes
    // long. The start value is fixed, so each call returns the same content.
    std::string content;
    for (int line = 0; line < 40000; ++line) content += "line " + std::to_string(line) + "\n";
    uint32_t state = 12345;
    for (int i = 0; i < 700000; ++i) {
        state = state * 1103515245u + 12345u;
        content += static_cast<char>(state >> 24);
    }
    return content;
}

TEST_F(UnzipWrite, DataLongerThanOneBufferArrivesWhole) {
    const std::string content = LongContent();
    ASSERT_NE(Open({DeflatedItem("long.txt", content), {"stored.bin", content}, {"after.txt", "after"}}),
              nullptr);
    EXPECT_EQ(UnzipAll(handle_), std::vector<ZipResult>(3, ZIP_OK));
    EXPECT_EQ(folder_.Read(Out("long.txt")), content);
    EXPECT_EQ(folder_.Read(Out("stored.bin")), content);
    // The small last item shows that reading goes on at the right place after two long ones.
    EXPECT_EQ(folder_.Read(Out("after.txt")), "after");
}

// A package behind a stub, as a self-extracting archive has one: the offsets
// in its directory count from the start of the zip data, not of the file.
TEST_F(UnzipWrite, ArchiveBehindAStubIsRead) {
    const std::string content = LongContent();
    const std::string zip = BuildZip({DeflatedItem("long.txt", content), {"small.txt", "small"}});
    // With 1200 bytes in front, a directory offset of 0 means byte 1200 of the file. The archive
    // is written by hand here, so the handle and the base folder are set up by hand too.
    folder_.Write("test.zip", std::string(1200, '#') + zip);
    handle_ = OpenZip(ArchivePath());
    ASSERT_NE(handle_, nullptr);
    SetZipBaseFolder(handle_, folder_ / "out");
    EXPECT_EQ(UnzipAll(handle_), std::vector<ZipResult>(2, ZIP_OK));
    EXPECT_EQ(folder_.Read(Out("long.txt")), content);
    EXPECT_EQ(folder_.Read(Out("small.txt")), "small");
}

TEST_F(UnzipWrite, EmptyItemIsAnEmptyFileWithItsTimes) {
    // A stored empty item has no data bytes at all, while an empty deflate stream still has an end
    // marker to read. In both cases the file must be made although no byte is written to it.
    TestZipItem stored{"empty.txt", ""};
    stored.localExtra = TimestampBlock(1, {1600000000});
    ASSERT_NE(Open({stored, DeflatedItem("empty-deflated.txt", "")}), nullptr);
    EXPECT_EQ(UnzipAll(handle_), std::vector<ZipResult>(2, ZIP_OK));
    EXPECT_EQ(folder_.Read(Out("empty.txt")), "");
    EXPECT_TRUE(folder_.Exists(Out("empty-deflated.txt")));
    const FileFacts empty = FactsOf(folder_ / Out("empty.txt"));
    ASSERT_TRUE(empty.file);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(empty.writeTime, 1600000000);
}

TEST_F(UnzipWrite, ExistingFileIsReplaced) {
    // The old text is longer on purpose: written over without cutting the file, it would read
    // "newolder and longer text".
    folder_.Write(Out("again.txt"), "an older and longer text");
    ASSERT_NE(Open({{"again.txt", "new"}}), nullptr);
    EXPECT_EQ(UnzipAll(handle_), std::vector<ZipResult>{ZIP_OK});
    EXPECT_EQ(folder_.Read(Out("again.txt")), "new");
}

TEST_F(UnzipWrite, NameEndingInASeparatorWithoutFolderBitGivesFile) {
    ASSERT_NE(Open({{"x/y/", ""}}), nullptr);
    // The item fails because no file can be created under a name that ends in a separator, but its
    // parent folders, x and x/y, have been made by then.
    EXPECT_EQ(UnzipAll(handle_), std::vector<ZipResult>{ZIP_ERR_FILE});
    EXPECT_TRUE(FactsOf(folder_ / Out("x/y")).folder);
}

TEST_F(UnzipWrite, SymbolicLinkItemIsAPlainFileWithItsStoredBytes) {
    TestZipItem link{"link", "/etc/passwd"};
    link.host = 3;
    // Mode 0120777 marks a symbolic link, whose data is the path it points to. That path becomes
    // the content of a plain file.
    link.externalAttributes = 0120777u << 16;
    ASSERT_NE(Open({link}), nullptr);
    EXPECT_EQ(UnzipAll(handle_), std::vector<ZipResult>{ZIP_OK});
    EXPECT_TRUE(FactsOf(folder_ / Out("link")).file);
    EXPECT_EQ(folder_.Read(Out("link")), "/etc/passwd");
}

// The content is 23670 bytes: the numbers 0 to 999 in mixed order, three times over. stopsEarly
// therefore states 23770 bytes and longerThanStated 2367, both around an intact stream, so only
// the comparison with the stated size can reject them.
std::vector<ItemRow> DamageRows() {
    std::string content;
    for (int line = 0; line < 3000; ++line) content += "row " + std::to_string(line * 7919 % 1000) + "\n";
    TestZipItem flipped = DeflatedItem("bad.txt", content);
    (*flipped.packed)[flipped.packed->size() / 2] ^= 0x55;
    TestZipItem wrongCrc{"bad.txt", content};
    wrongCrc.crc = TestCrc32(content) ^ 1;
    TestZipItem stopsEarly = DeflatedItem("bad.txt", content);
    stopsEarly.size = static_cast<uint32_t>(content.size() + 100);
    TestZipItem truncatedStream = DeflatedItem("bad.txt", content);
    truncatedStream.packed->resize(truncatedStream.packed->size() / 2);
    // A bomb that hides its size: the directory states a tenth of what the data inflates to.
    TestZipItem longerThanStated = DeflatedItem("bad.txt", content);
    longerThanStated.size = static_cast<uint32_t>(content.size() / 10);
    TestZipItem encrypted{"bad.txt", content};
    // Bit 0 of the flags marks the item as encrypted. No password is set, so it fails with a code
    // of its own instead of being read as plain data.
    encrypted.flags = 1;
    return {
        {"flipped compressed byte", flipped, ZIP_ERR_INFLATE},
        {"stored data with the wrong CRC-32", wrongCrc, ZIP_ERR_INFLATE},
        {"deflate stream ends before the stated size", stopsEarly, ZIP_ERR_INFLATE},
        {"deflate stream cut in half", truncatedStream, ZIP_ERR_INFLATE},
        {"deflate data longer than the stated size", longerThanStated, ZIP_ERR_INFLATE},
        {"encrypted, no password", encrypted, ZIP_ERR_PASSWORD},
    };
}

class UnzipDamagedItem : public ZipTest, public testing::WithParamInterface<ItemRow> {};

TEST_P(UnzipDamagedItem, LeavesNoFileAndTheNextItemIsWritten) {
    const ItemRow& row = GetParam();
    // An older file under the same name must be gone as well: after a failure there is neither a
    // partial file nor a stale one.
    folder_.Write(Out("bad.txt"), "a good file from before");
    ASSERT_NE(Open({row.item, DeflatedItem("next.txt", "next")}), nullptr);
    // The outer parentheses are needed because the preprocessor would split the macro's arguments
    // at the comma inside the braces.
    EXPECT_EQ(UnzipAll(handle_), (std::vector<ZipResult>{row.result, ZIP_OK}));
    EXPECT_FALSE(folder_.Exists(Out("bad.txt")));
    EXPECT_EQ(folder_.Read(Out("next.txt")), "next");
}

INSTANTIATE_TEST_SUITE_P(Rows, UnzipDamagedItem, testing::ValuesIn(DamageRows()));

TEST_F(UnzipWrite, NameLeavingTheBaseFolderIsRefused) {
    ASSERT_NE(Open({{"escape.txt", "out"}, FolderItem("up/")}), nullptr);
    // The names are passed straight to UnzipItem, past the clean-up that a lookup does, so this
    // tests its own check. In the second name the depth goes 1, 0, -1: it is the second parent
    // step that leaves the base folder.
    EXPECT_EQ(UnzipItem(handle_, 0, "../escape.txt"), ZIP_ERR_FILE);
    EXPECT_EQ(UnzipItem(handle_, 0, "a\\..\\..\\escape.txt"), ZIP_ERR_FILE);
    EXPECT_EQ(UnzipItem(handle_, 1, "../up/"), ZIP_ERR_FILE);
    EXPECT_FALSE(folder_.Exists("escape.txt"));
    EXPECT_FALSE(folder_.Exists("up"));
}

TEST_F(UnzipWrite, StoredNamesClimbingOutStayInside) {
    ASSERT_NE(Open({{"../../escape.txt", "1"}, {"C:\\..\\x\\..\\drive.txt", "2"}, {"/abs.txt", "3"},
                    {"\x81/../../two-byte.txt", "4"}, FolderItem("\x81/../../")}),
              nullptr);
    // The results are not compared, since the last item's name has nothing left after clean-up;
    // what counts is where the files land.
    UnzipAll(handle_);
    EXPECT_EQ(folder_.Read(Out("escape.txt")), "1");
    EXPECT_EQ(folder_.Read(Out("drive.txt")), "2");
    EXPECT_EQ(folder_.Read(Out("abs.txt")), "3");
    EXPECT_EQ(folder_.Read(Out("two-byte.txt")), "4");
    EXPECT_FALSE(folder_.Exists("escape.txt"));
    EXPECT_FALSE(folder_.Exists("two-byte.txt"));
}

TEST_F(UnzipWrite, PathLongerThan259CharactersIsRefused) {
    const std::string base = folder_ / "out";
    // Also protects the next line: both sizes are unsigned, so a base longer than 258 would wrap
    // around to a huge name length.
    ASSERT_LT(base.size(), 200u) << "a shorter TMPDIR is needed";
    const std::string fits(258 - base.size(), 'f');  // base + "\" + name = 259
    // With a base of 50 characters the name has 208 and the path 259. One more letter makes 260,
    // which is refused for files and folders alike.
    ASSERT_NE(Open({{fits, "fits"}, {fits + "g", "too long"}, FolderItem(fits + "h/")}), nullptr);
    EXPECT_EQ(UnzipAll(handle_), (std::vector<ZipResult>{ZIP_OK, ZIP_ERR_FILE, ZIP_ERR_FILE}));
    EXPECT_EQ(folder_.Read(Out(fits)), "fits");
    EXPECT_FALSE(folder_.Exists(Out(fits + "g")));
}

TEST_F(UnzipWrite, RealPackageFromInfoZip) {
    handle_ = OpenZip(ZipFixture("infozip.zip"));
    ASSERT_NE(handle_, nullptr);
    // The fixture is opened directly, so the base folder must be set before the first item is
    // written.
    SetZipBaseFolder(handle_, folder_ / "out");
    for (ZipResult result : UnzipAll(handle_)) EXPECT_EQ(result, ZIP_OK);
    EXPECT_EQ(folder_.Read(Out("bin/tool")), "#!/bin/sh\necho tool\n");
    EXPECT_EQ(FactsOf(folder_ / Out("bin/tool")).permissions, KeptPermissions(0755));
    EXPECT_EQ(folder_.Read(Out("docs/readme.txt")), std::string(40000, 'r'));
    EXPECT_EQ(FactsOf(folder_ / Out("docs/readme.txt")).writeTime, 1500000000);
}

}  // namespace
