// Unpacking whole archives side by side: what parallel writing could break,
// against the same archive unpacked one item after the other; and archives
// of one tree by four writers, against what Info-ZIP unzip makes of them.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "support/this_process.h"
#include "support/zip_fixtures.h"
#include "zip/unpack_pool.h"
#include "zip_test_support.h"

namespace {

// What one file or folder of an unpacked tree is, as far as a package can say.
struct TreeEntry {
    bool folder = false;
    std::string content;
    uint32_t mode = 0;
    int64_t writeTime = 0;
    // Folders leave the other members at their defaults, so two folders always compare equal here
    // and only their paths in the map can differ.
    bool operator==(const TreeEntry& other) const {
        return folder == other.folder && content == other.content && mode == other.mode &&
               writeTime == other.writeTime;
    }
};

// Prints the size instead of the content, which can be megabytes long. std::dec puts the stream
// back, since std::oct would otherwise stay in force for the time and for later output.
std::ostream& operator<<(std::ostream& out, const TreeEntry& entry) {
    if (entry.folder) return out << "folder";
    return out << entry.content.size() << " bytes, mode " << std::oct << entry.mode << std::dec << ", written "
               << entry.writeTime;
}

// Files with their content, permission bits and last-write time; folders by
// name only: items never give a folder its bits or times.
std::map<std::string, TreeEntry> ReadTree(const std::string& root) {
    std::map<std::string, TreeEntry> tree;
    // The iterator would throw on a missing root. An empty map lets the comparison report it
    // instead, but two missing trees also compare equal, so the callers check names or a count
    // besides.
    if (!std::filesystem::exists(root)) return tree;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        TreeEntry entry;
        const FileFacts facts = FactsOf(item.path().string());
        entry.folder = facts.folder;
        if (!entry.folder) {
            std::ifstream in(item.path(), std::ios::binary);
            entry.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            entry.mode = facts.permissions;
            entry.writeTime = facts.writeTime;
        }
        // Paths relative to the root make trees below different folders comparable.
        tree[std::filesystem::relative(item.path(), root).string()] = entry;
    }
    return tree;
}

// Bytes that hardly deflate, so that a large item is large in the archive too.
std::string Noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        // The top byte is taken because the low bits of such a generator repeat after a short
        // cycle. The same seed gives the same bytes, so a row can rebuild its expected content
        // instead of keeping it.
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

std::string Text(size_t lines, int seed) {
    std::string text;
    for (size_t line = 0; line < lines; ++line) text += "line " + std::to_string(line * 7919 + seed) + "\n";
    return text;
}

// Flipping one bit makes the sum certain to be wrong while the data itself stays intact, so the
// fault can only show after the whole item has been read.
TestZipItem WithWrongCrc(TestZipItem item) {
    item.crc = TestCrc32(item.content) ^ 1;
    return item;
}

// Odd items are deflated with 50 + n lines, even ones stored with 20. The rows below rely on this:
// f199.txt is Text(249, 199) and f0.txt is Text(20, 0).
std::vector<TestZipItem> ManySmall(const std::string& folder, int count) {
    std::vector<TestZipItem> items;
    for (int n = 0; n < count; ++n) {
        const std::string name = folder + "f" + std::to_string(n) + ".txt";
        items.push_back(n % 2 ? DeflatedItem(name, Text(50 + n, n)) : TestZipItem{name, Text(20, n)});
    }
    return items;
}

struct PoolRow {
    const char* what;
    // A function, so the items of a row are made only when its test runs.
    std::function<std::vector<TestZipItem>()> items;
    ZipResult result;
    std::map<std::string, std::optional<std::string>> files;  // content, or none for a file that must be missing
    bool oneCore = false;  // the process may run on one core only
};

void PrintTo(const PoolRow& row, std::ostream* out) { *out << row.what; }

std::vector<PoolRow> PoolRows() {
    return {
        {"a damaged item among 200 good ones",
         [] {
             auto items = ManySmall("good/", 200);
             items.insert(items.begin() + 137, WithWrongCrc(DeflatedItem("good/damaged.txt", Text(500, 1))));
             return items;
         },
         ZIP_ERR_INFLATE,
         {{"good/damaged.txt", std::nullopt}, {"good/f0.txt", Text(20, 0)}, {"good/f199.txt", Text(249, 199)}}},
        {"two failing items: the code of the first in archive order, which fails last",
         [] {
             auto items = ManySmall("", 20);
             // Six megabytes at index 2 take far longer to fail than the encrypted item at the
             // end. Returning the first failure in time would give ZIP_ERR_PASSWORD; archive order
             // gives ZIP_ERR_INFLATE.
             items.insert(items.begin() + 2, WithWrongCrc(DeflatedItem("slow.bin", Noise(6 << 20, 7))));
             TestZipItem encrypted{"quick.bin", "x"};
             encrypted.flags = 1;
             items.push_back(encrypted);
             return items;
         },
         ZIP_ERR_INFLATE,
         {{"slow.bin", std::nullopt}, {"quick.bin", std::nullopt}, {"f19.txt", Text(69, 19)}}},
        {"the same name twice: the later item wins, however slow the earlier one",
         [] {
             auto items = ManySmall("", 10);
             items.insert(items.begin() + 1, DeflatedItem("twice.bin", Noise(5 << 20, 3)));
             items.push_back({"twice.bin", "second"});
             // Two spellings of one path, sub/again.txt. Comparing the stored names as they are
             // would miss that both items write the same file.
             items.push_back(DeflatedItem("sub\\again.txt", "first"));
             items.push_back({"sub/./again.txt", "second"});
             return items;
         },
         ZIP_OK,
         {{"twice.bin", "second"}, {"sub/again.txt", "second"}}},
        {"the same name twice, the later one damaged: no file, as one after the other",
         [] {
             auto items = ManySmall("", 10);
             items.insert(items.begin() + 1, {"twice.txt", "first"});
             // The later item fails after the earlier one succeeded. One after the other, that
             // removes the file, so the first content must not survive side by side either.
             items.push_back(WithWrongCrc({"twice.txt", "second"}));
             return items;
         },
         ZIP_ERR_INFLATE,
         {{"twice.txt", std::nullopt}}},
        {"a folder item after its files",
         [] {
             auto items = ManySmall("late/", 30);
             items.push_back(FolderItem("late/"));
             items.push_back(FolderItem("late/empty/"));
             return items;
         },
         ZIP_OK,
         {{"late/f0.txt", Text(20, 0)}, {"late/f29.txt", Text(79, 29)}}},
        {"a file where a later item wants a folder",
         [] { return std::vector<TestZipItem>{DeflatedItem("x", Noise(2 << 20, 5)), {"x/y.txt", "y"}, {"z", "z"}}; },
         ZIP_ERR_FILE,
         {{"x", Noise(2 << 20, 5)}, {"z", "z"}}},
        {"one large item and many small ones",
         [] {
             auto items = ManySmall("small/", 150);
             items.insert(items.begin() + 3, DeflatedItem("large.bin", Noise(12 << 20, 9) + Text(100000, 2)));
             return items;
         },
         ZIP_OK,
         {{"large.bin", Noise(12 << 20, 9) + Text(100000, 2)}, {"small/f149.txt", Text(199, 149)}}},
        {"more items than threads, on one core",
         [] {
             auto items = ManySmall("a/", 40);
             items.insert(items.begin() + 5, DeflatedItem("a/large.bin", Noise(3 << 20, 4)));
             return items;
         },
         ZIP_OK,
         {{"a/large.bin", Noise(3 << 20, 4)}, {"a/f39.txt", Text(89, 39)}},
         true},
    };
}

class UnpackSideBySide : public ZipTest, public testing::WithParamInterface<PoolRow> {
protected:
    // Opens a handle of its own for each run, so the parallel and the single-threaded run share
    // only the archive. The base folder has to be set before the items are written.
    ZipResult Unpack(const std::string& folder, unsigned threads) {
        ZipHandle* handle = OpenZip(ArchivePath());
        // EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_NE(handle, nullptr);
        SetZipBaseFolder(handle, folder_ / folder);
        const ZipResult result = UnzipAllItems(handle, threads);
        CloseZip(handle);
        return result;
    }
};

TEST_P(UnpackSideBySide, GivesWhatOneAfterTheOtherGives) {
    const PoolRow& row = GetParam();
    WriteZip(ArchivePath(), row.items());
    ZipResult result = ZIP_OK;
    if (row.oneCore) {
        // Lives to the end of this block, so both the thread count and the unpacking below see one
        // core.
        OneCore one;
        EXPECT_EQ(UnpackThreadCount(), 1u);
        result = Unpack("out", UnpackThreadCount());
    } else {
        result = Unpack("out", 8);
    }
    EXPECT_EQ(result, row.result);
    // Keeps a result left by the first run from being carried into the second.
    lastUnzipResult = ZIP_OK;
    EXPECT_EQ(Unpack("one-by-one", 1), row.result);
    EXPECT_EQ(ReadTree(folder_ / "out"), ReadTree(folder_ / "one-by-one"));
    // Both runs could be wrong in the same way and still match, so the row's own files are checked
    // against fixed content as well.
    for (const auto& [name, content] : row.files) {
        EXPECT_EQ(folder_.Exists(Out(name)), content.has_value()) << name;
        if (content) {
            // EXPECT_TRUE with == rather than EXPECT_EQ, which would print both contents, up to 12
            // megabytes, on a mismatch.
            EXPECT_TRUE(folder_.Read(Out(name)) == *content) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, UnpackSideBySide, testing::ValuesIn(PoolRows()));

// Archives of one tree with what packages hold (nested and empty folders,
// an empty file, text, noise, a file large enough to be written behind, an
// executable and a read-only file, all with times of their own) by four
// writers, and what Info-ZIP unzip made of each: tests/zip/make_zip_fixtures.py.
struct WriterRow {
    const char* what;
    const char* name;  // writers/NAME.zip, writers/NAME.unzip
};

void PrintTo(const WriterRow& row, std::ostream* out) { *out << row.what; }

// Each name stands for a pair below writers/: the archive and the tree that unzip made of it.
const WriterRow kWriters[] = {
    {"Info-ZIP zip", "infozip"},
    {"bsdtar --format zip", "bsdtar"},
    {"7-Zip", "7zip"},
    {"Python zipfile", "python"},
};

class UnpackWriters : public ZipTest, public testing::WithParamInterface<WriterRow> {};

TEST_P(UnpackWriters, TreeIsWhatInfoZipUnzipMakes) {
    const std::string writer = std::string("writers/") + GetParam().name;
    handle_ = OpenZip(ZipFixture(writer + ".zip"));
    ASSERT_NE(handle_, nullptr);
    SetZipBaseFolder(handle_, folder_ / "out");
    EXPECT_EQ(UnzipAllItems(handle_, 8), ZIP_OK);

    // Permission bits and write times are read from the disk here too, so the .unzip trees must
    // keep theirs when they are copied.
    const auto expected = ReadTree(ZipFixture(writer + ".unzip"));
    // ReadTree gives an empty map for a missing folder; the count keeps an absent fixture from
    // passing as an expected tree.
    EXPECT_EQ(expected.size(), 13u);  // 7 files, 6 folders
    EXPECT_EQ(ReadTree(folder_ / "out"), expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnpackWriters, testing::ValuesIn(kWriters));

}  // namespace
