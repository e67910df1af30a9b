// An item's record: attributes and file modes, times, and the lookups that
// minizip or the reader refuse.

#include <cstring>

#include "zip_test_support.h"

namespace {

// Each test builds a small archive with hand-set header fields, looks an item up with GetZipItem
// and compares the record with the row. The tests that go on to write pass the looked-up name to
// UnzipItem, then check the resulting file or folder on disk. So the record and the written file
// are held to the same row: attributes against permission bits, FILETIMEs against file times. The
// refusal rows run the other way: the lookup fails, the record keeps its old name, and the next
// item must still work.
struct AttributeRow {
    const char* what;
    uint8_t host;
    uint32_t externalAttributes;
    uint32_t attributes;  // in the record
    uint32_t mode;        // of the written file; 0 for a folder
};

void PrintTo(const AttributeRow& row, std::ostream* out) { *out << row.what; }

// The Unix mode sits in the upper 16 bits: 0100444 is 0x8124 and becomes 0x81240000. The lower
// half stays 0, so the attributes expected in these rows can only be derived from the mode.
constexpr uint32_t Unix(uint32_t mode) { return mode << 16; }

// Hosts 0, 11 and 14 pass their low byte through, and bit 0x01 alone decides between 0444 and
// 0644. For the other hosts the record is built from the mode: 0x20 for a file, 0x30 for a folder,
// plus 0x01 when the owner may not write, which is why mode 0 gives 0x21. Only host 3 hands its
// permission bits to the file; a link, or host 19, falls back to 0644.
constexpr AttributeRow kAttributeRows[] = {
    {"dos read-only", 0, 0x01, 0x01, 0444},
    {"dos hidden system archive", 0, 0x26, 0x26, 0644},
    {"dos folder", 0, 0x10, 0x10, 0},
    {"host 11 read-only archive", 11, 0x21, 0x21, 0444},
    {"host 14 plain", 14, 0x00, 0x00, 0644},
    {"unix folder 040755", 3, Unix(040755), 0x30, 0},
    {"unix file 0100444", 3, Unix(0100444), 0x21, 0444},
    {"unix file 0100755", 3, Unix(0100755), 0x20, 0755},
    {"unix setuid 0104755 loses setuid", 3, Unix(0104755), 0x20, 0755},
    {"unix mode without type 0600", 3, Unix(0600), 0x20, 0600},
    {"unix no mode", 3, 0, 0x21, 0444},
    {"unix symbolic link 0120777", 3, Unix(0120777), 0x20, 0644},
    {"other host 19 file 0100644", 19, Unix(0100644), 0x20, 0644},
};

class UnzipAttributes : public ZipTest, public testing::WithParamInterface<AttributeRow> {};

TEST_P(UnzipAttributes, MapToRecordAndFileMode) {
    const AttributeRow& row = GetParam();
    // Mode 0 marks a folder row, so the stored name needs its trailing slash; the checks below use
    // "item" for both kinds.
    TestZipItem item{row.mode == 0 ? "item/" : "item", "data"};
    item.host = row.host;
    item.externalAttributes = row.externalAttributes;
    ASSERT_NE(Open({item}), nullptr);
    ZipEntry entry;
    ASSERT_EQ(GetZipItem(handle_, 0, entry), ZIP_OK);
    EXPECT_EQ(entry.attributes, row.attributes);
    ASSERT_EQ(UnzipItem(handle_, 0, entry.name), ZIP_OK);
    const FileFacts written = FactsOf(folder_ / Out("item"));
    if (row.mode == 0) {
        EXPECT_TRUE(written.folder);
    } else {
        EXPECT_TRUE(written.file);  // a link item too
        EXPECT_EQ(written.permissions, KeptPermissions(row.mode)) << std::oct << written.permissions;
        EXPECT_EQ(folder_.Read(Out("item")), "data");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, UnzipAttributes, testing::ValuesIn(kAttributeRows));

// DOS 2024-05-06 07:04:20 in Korea is 2024-05-05 22:04:20 UTC.
const FILETIME kDosTime = FileTimeOf(1714946660);
// Three different values, none equal to kDosTime, so a swapped field or a wrong fallback shows up
// in the comparison.
const int32_t kWrite = 1600000000, kAccess = 1650000000, kCreation = 1500000000;

struct TimeRow {
    const char* what;
    std::string localExtra;
    FILETIME write, access, creation;
};

void PrintTo(const TimeRow& row, std::ostream* out) { *out << row.what; }

// Flag bits 1, 2 and 4 announce write, access and creation; the times follow in that order without
// gaps, so the single time under flags 2 is the access time. A time that is not announced, or not
// there, falls back to the DOS time. The 300-byte block has length 0x012C, which needs both bytes
// of the length field to step over. The 4-byte row gives std::string its length because the
// literal contains a zero byte.
std::vector<TimeRow> TimeRows() {
    return {
        {"dos time only", "", kDosTime, kDosTime, kDosTime},
        {"UT flags 1", TimestampBlock(1, {kWrite}), FileTimeOf(kWrite), kDosTime, kDosTime},
        {"UT flags 7 in order write, access, creation", TimestampBlock(7, {kWrite, kAccess, kCreation}),
         FileTimeOf(kWrite), FileTimeOf(kAccess), FileTimeOf(kCreation)},
        {"UT flags 2", TimestampBlock(2, {kAccess}), kDosTime, FileTimeOf(kAccess), kDosTime},
        {"UT after a 300-byte block", ExtraBlock(0xCAFE, std::string(300, 'U')) + TimestampBlock(1, {kWrite}),
         FileTimeOf(kWrite), kDosTime, kDosTime},
        {"UT flags 7 holding one time", TimestampBlock(7, {kWrite}), FileTimeOf(kWrite), kDosTime, kDosTime},
        {"only the first UT counts", TimestampBlock(1, {kWrite}) + TimestampBlock(1, {kAccess}),
         FileTimeOf(kWrite), kDosTime, kDosTime},
        {"4-byte field is not walked", std::string("UT\x05\x00", 4), kDosTime, kDosTime, kDosTime},
        {"negative UT time", TimestampBlock(1, {-86400}), FileTimeOf(-86400), kDosTime, kDosTime},
    };
}

class UnzipTimes : public ZipTest, public testing::WithParamInterface<TimeRow> {};

TEST_P(UnzipTimes, ComeFromDosTimeAndExtendedTimestamp) {
    const TimeRow& row = GetParam();
    // The item keeps its default DOS time, which equals kDosTime only when it is read with Korea's
    // nine hours of offset.
    TestZipItem item{"timed.txt", "t"};
    item.localExtra = row.localExtra;
    ASSERT_NE(Open({item}), nullptr);
    ZipEntry entry;
    ASSERT_EQ(GetZipItem(handle_, 0, entry), ZIP_OK);
    EXPECT_EQ(entry.writeTime, row.write);
    EXPECT_EQ(entry.accessTime, row.access);
    EXPECT_EQ(entry.creationTime, row.creation);

    // The file is compared by write and access time only; the creation time is checked in the
    // record alone.
    ASSERT_EQ(UnzipItem(handle_, 0, entry.name), ZIP_OK);
    const FileFacts written = FactsOf(folder_ / Out("timed.txt"));
    ASSERT_TRUE(written.exists);
    EXPECT_EQ(FileTimeOf(written.writeTime), row.write);
    EXPECT_EQ(FileTimeOf(written.accessTime), row.access);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnzipTimes, testing::ValuesIn(TimeRows()));

using UnzipRecord = ZipTest;

TEST_F(UnzipRecord, DosTimesUseTodaysOffsetWhateverTheirDate) {
    UseTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");  // summer time in July, not in January
    TestZipItem winter{"winter", ""}, summer{"summer", ""};
    // The upper half is the date, with years counted from 1980 (44 is 2024), then month and day;
    // the lower half holds the hour from bit 11.
    winter.dosDateTime = (44u << 9 | 1u << 5 | 15u) << 16 | 12u << 11;  // 2024-01-15 12:00
    summer.dosDateTime = (44u << 9 | 7u << 5 | 15u) << 16 | 12u << 11;  // 2024-07-15 12:00
    ASSERT_NE(Open({winter, summer}), nullptr);
    ZipEntry first, second;
    ASSERT_EQ(GetZipItem(handle_, 0, first), ZIP_OK);
    ASSERT_EQ(GetZipItem(handle_, 1, second), ZIP_OK);
    // With an offset of its own for each date, noon would be 11:00 UTC in January and 10:00 UTC in
    // July, one hour short of 182 days. One shared offset cancels out, so the result does not
    // depend on the season in which the test runs.
    const int64_t calendarDistance = 182 * 86400;  // 2024-01-15 to 2024-07-15
    EXPECT_EQ(second.writeTime - first.writeTime, FileTimeOf(calendarDistance) - FileTimeOf(0));
}

TEST_F(UnzipRecord, InvalidDosDateLeavesTheFileTimesAsMade) {
    TestZipItem item{"undated.txt", "u"};
    item.dosDateTime = (44u << 9 | 0u << 5 | 6u) << 16;  // month 0
    ASSERT_NE(Open({item}), nullptr);
    ZipEntry entry;
    ASSERT_EQ(GetZipItem(handle_, 0, entry), ZIP_OK);
    EXPECT_EQ(entry.writeTime, 0u);
    EXPECT_EQ(entry.accessTime, 0u);
    // Taken before the write, so a file that keeps its own fresh time cannot be older. A FILETIME
    // of 0 applied to the file would put it in the year 1601 and fail the check.
    const time_t before = time(nullptr);
    ASSERT_EQ(UnzipItem(handle_, 0, entry.name), ZIP_OK);
    const FileFacts written = FactsOf(folder_ / Out("undated.txt"));
    ASSERT_TRUE(written.exists);
    EXPECT_GE(written.writeTime, before);
}

TEST_F(UnzipRecord, SizesComeFromTheDirectory) {
    ASSERT_NE(Open({DeflatedItem("text.txt", std::string(5000, 'a'))}), nullptr);
    ZipEntry entry;
    ASSERT_EQ(GetZipItem(handle_, 0, entry), ZIP_OK);
    EXPECT_EQ(entry.uncompressedSize, 5000u);
    // The expected size comes from deflating the same text again, so no number that depends on the
    // compressor is fixed here.
    EXPECT_EQ(entry.compressedSize, RawDeflate(std::string(5000, 'a')).size());
}

// Each row spoils one thing and leaves the rest of the archive readable. The signature differs
// from the real 0x04034b50 in one bit. The 260-byte name is the shortest that is refused;
// NameOf259BytesIsKept holds the other side of that border.
std::vector<ItemRow> RefusalRows() {
    TestZipItem bzip2{"b.txt", "bzip2 data"};
    bzip2.method = 12;
    TestZipItem badSignature{"s.txt", "data"};
    badSignature.localSignature = 0x04034b51;
    TestZipItem longName{std::string(300, 'n'), "data"};
    TestZipItem longestName{std::string(260, 'n'), "data"};
    return {
        {"method 12", bzip2, ZIP_ERR_HEADER},
        {"wrong local signature", badSignature, ZIP_ERR_HEADER},
        {"name of 300 bytes", longName, ZIP_ERR_HEADER},
        {"name of 260 bytes", longestName, ZIP_ERR_HEADER},
    };
}

class UnzipRefusedLookup : public ZipTest, public testing::WithParamInterface<ItemRow> {};

TEST_P(UnzipRefusedLookup, GivesItsCodeAndWritesNothing) {
    const ItemRow& row = GetParam();
    ASSERT_NE(Open({row.item, {"next.txt", "next"}}), nullptr);
    ZipEntry entry;
    // A known name shows that a failed lookup leaves the caller's name alone.
    std::strcpy(entry.name, "before");
    EXPECT_EQ(GetZipItem(handle_, 0, entry), row.result);
    EXPECT_STREQ(entry.name, "before");
    // UnzipItem has to find the same fault by itself, and before it creates anything: not even the
    // base folder may appear.
    EXPECT_EQ(UnzipItem(handle_, 0, ""), row.result);
    EXPECT_FALSE(folder_.Exists("out"));
    ASSERT_EQ(GetZipItem(handle_, 1, entry), ZIP_OK);  // the next item is not affected
    EXPECT_EQ(UnzipItem(handle_, 1, entry.name), ZIP_OK);
    EXPECT_EQ(folder_.Read(Out("next.txt")), "next");
}

INSTANTIATE_TEST_SUITE_P(Rows, UnzipRefusedLookup, testing::ValuesIn(RefusalRows()));

TEST_F(UnzipRecord, NameOf259BytesIsKept) {
    const std::string name(259, 'n');
    ASSERT_NE(Open({{name, "data"}}), nullptr);
    ZipEntry entry;
    ASSERT_EQ(GetZipItem(handle_, 0, entry), ZIP_OK);
    EXPECT_EQ(entry.name, name);
}

TEST_F(UnzipRecord, ExtraFieldCutShortByTheFileEndGivesRead) {
    TestZipItem item{"e.txt", "data"};
    item.localExtra = "UT";
    std::string archive = BuildZip({item});
    // The local header claims 60000 bytes of extra field; the file ends long before.
    archive[28] = static_cast<char>(60000 & 0xFF);
    // 60000 is 0xEA60, stored low byte first: 0x60 at offset 28 and 0xEA at 29. The only item's
    // local header starts the file, so these offsets count from 0. The directory at the end is
    // untouched, which is why the archive still opens and only the lookup fails.
    archive[29] = static_cast<char>(60000 >> 8);
    // The unnamed stream is closed at the end of this statement, so the whole archive is on disk
    // before OpenZip reads it.
    std::ofstream(ArchivePath(), std::ios::binary) << archive;
    handle_ = OpenZip(ArchivePath());
    ASSERT_NE(handle_, nullptr);
    ZipEntry entry;
    EXPECT_EQ(GetZipItem(handle_, 0, entry), ZIP_ERR_READ);
}

}  // namespace
