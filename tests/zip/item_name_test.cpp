// Stored item names made safe to join to the base folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

#include "zip/item_name.h"

namespace {

// Bytes outside printable ASCII as \xNN, so a failing row shows its name.
std::string Visible(const std::string& text) {
    std::string shown;
    for (unsigned char byte : text) {
        if (byte >= 0x20 && byte < 0x7F) {
            shown += static_cast<char>(byte);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        }
    }
    return shown;
}

std::string Backslashed(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

struct NameRow {
    const char* stored;
    const char* sanitised;
    bool alsoBackslashed;  // the same row holds with "\" for every "/"
};

void PrintTo(const NameRow& row, std::ostream* out) {
    *out << '"' << Visible(row.stored) << "\" -> \"" << Visible(row.sanitised) << '"';
}

constexpr NameRow kNameRows[] = {
    {"C:/dir/a.txt", "dir/a.txt", true},
    {"/abs/b", "abs/b", true},
    {"x/../y", "y", true},
    {"x/y/../../z", "z", true},
    {"../up.txt", "up.txt", true},
    {"ok/name.txt", "ok/name.txt", true},
    {"a/b/../c.txt", "c.txt", true},  // everything before a parent step goes
    {"../../../etc/passwd", "etc/passwd", true},
    {"//server/share/f.txt", "server/share/f.txt", true},
    {"C:/../x", "x", true},
    {"D:E:/f", "f", true},
    {"C:", "", true},
    {"C:/../..//../", "", true},  // only prefix, separators and parent steps
    {"../", "", true},
    {"..", "..", true},  // no separator follows: the writer refuses it
    {".config/a", ".config/a", true},
    {"a/..b/c", "a/..b/c", true},
    {"x/..\\y", "y", false},
    {"x\\../y", "y", false},
    {"../\xC7\xD1\xB1\xDB/\xC6\xC4\xC0\xCF.txt", "\xC7\xD1\xB1\xDB/\xC6\xC4\xC0\xCF.txt", true},
    // 0x81 0x5C is one character: its "\" is no separator, so no parent step
    {"\x81\\..\\x", "\x81\\..\\x", false},
    {"\x81\\..\\..\\x", "x", false},
    {"\x81/../../x", "x", false},
};

class UnzipItemName : public testing::TestWithParam<NameRow> {};

TEST_P(UnzipItemName, Sanitises) {
    const NameRow& row = GetParam();
    EXPECT_EQ(Visible(SanitiseItemName(row.stored)), Visible(row.sanitised));
    if (row.alsoBackslashed) {
        EXPECT_EQ(Visible(SanitiseItemName(Backslashed(row.stored))), Visible(Backslashed(row.sanitised)));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, UnzipItemName, testing::ValuesIn(kNameRows));

TEST(UnzipItemName, NeverStartsWithASeparator) {
    for (const char* stored : {"/", "\\\\x", "C:\\\\x", "/\\/x", "c:c:/x", "C:/C:/x", "../\\x"}) {
        const std::string name = SanitiseItemName(stored);
        EXPECT_TRUE(name.empty() || (name[0] != '/' && name[0] != '\\')) << Visible(stored);
    }
}

struct InsideRow {
    const char* name;
    bool inside;
};

void PrintTo(const InsideRow& row, std::ostream* out) { *out << '"' << Visible(row.name) << '"'; }

constexpr InsideRow kInsideRows[] = {
    {"a/b.txt", true}, {"a/../b", true},   {"./x", true},       {"a/..", true},
    {"..", false},     {"../x", false},    {"a\\..\\..\\b", false},
    {"\x81/../..", false},  // what the two-byte rule leaves, as the file layer reads it
};

class UnzipStaysInside : public testing::TestWithParam<InsideRow> {};

TEST_P(UnzipStaysInside, ClimbsNoHigherThanItsRoot) {
    EXPECT_EQ(StaysInsideRoot(GetParam().name), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnzipStaysInside, testing::ValuesIn(kInsideRows));

}  // namespace
