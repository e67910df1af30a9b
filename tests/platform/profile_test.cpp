// The settings reader, as the Windows private profile functions read a file.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/profile.h"
#include "support/temp_folder.h"

namespace {

// Writes a small settings file for each row, or none, and reads the same key once as text and once
// as a number. Both readers get a default, so each row also shows when the default is used and
// when the file's own value wins. Two more reads with a four-byte buffer check how long texts are
// cut.
struct ProfileCase {
    const char* what;
    const char* content;  // nullptr: no file
    const char* text;     // GetPrivateProfileString("LOG", "KEY", "default")
    int number;           // GetPrivateProfileInt("LOG", "KEY", -7)
};

std::ostream& operator<<(std::ostream& out, const ProfileCase& c) { return out << c.what; }

// The two readers differ on purpose in some rows: an empty value is an empty text but the default
// number, while a value that starts with no digits, such as "seven", is the number 0. The default
// of -7 keeps those two outcomes apart. Matching quotes come off before the number is read, so '7'
// gives 7, and spaces inside the quotes stay.
constexpr ProfileCase kCases[] = {
    {"plain", "[LOG]\r\nKEY=12\r\n", "12", 12},
    {"names in any case", "[log]\nkey=Logs\n", "Logs", 0},
    {"spaces around = trimmed", "[LOG]\n  KEY  =   My Logs  \n", "My Logs", 0},
    {"comment lines ignored", "[LOG]\n;KEY=old\n  ; KEY=older\nKEY=new\n", "new", 0},
    {"only a comment", "[LOG]\n;KEY=5\n", "default", -7},
    {"no file", nullptr, "default", -7},
    {"no section", "[OTHER]\nKEY=5\n", "default", -7},
    {"no key", "[LOG]\nOTHER=5\n", "default", -7},
    {"key of a later section", "[LOG]\nA=1\n[NEXT]\nKEY=5\n", "default", -7},
    {"empty value", "[LOG]\nKEY=\n", "", -7},
    {"negative", "[LOG]\nKEY=-3\n", "-3", -3},
    {"plus sign", "[LOG]\nKEY=+5\n", "+5", 5},
    {"hexadecimal", "[LOG]\nKEY=0x1F\n", "0x1F", 31},
    {"digits then garbage", "[LOG]\nKEY=12days\n", "12days", 12},
    {"garbage", "[LOG]\nKEY=seven\n", "seven", 0},
    {"double quotes removed", "[LOG]\nKEY=\" a b \"\n", " a b ", 0},
    {"single quotes removed", "[LOG]\nKEY='7'\n", "7", 7},
    {"one quote kept", "[LOG]\nKEY=\"abc\n", "\"abc", 0},
    {"backslashes kept", "[LOG]\nKEY=a\\b\\\n", "a\\b\\", 0},
};

class Profile : public testing::TestWithParam<ProfileCase> {};

TEST_P(Profile, ReadsLikeWindows) {
    const ProfileCase& c = GetParam();
    TempFolder folder;
    // Without content the folder stays empty, and the path below names a file that does not exist.
    if (c.content) folder.Write("Kestrune.ini", c.content);
    const std::string file = folder.path() + "\\Kestrune.ini";
    char text[64];
    const size_t length = platform::GetPrivateProfileString("LOG", "KEY", "default", text, sizeof text, file);
    EXPECT_STREQ(text, c.text);
    // The returned length leaves out the closing zero, so "12" gives 2.
    EXPECT_EQ(length, std::string(c.text).size());
    EXPECT_EQ(platform::GetPrivateProfileInt("LOG", "KEY", -7, file), c.number);
}

INSTANTIATE_TEST_SUITE_P(Lines, Profile, testing::ValuesIn(kCases));

TEST(ProfileText, IsCutToTheBufferLessOne) {
    TempFolder folder;
    folder.Write("p.ini", "[LOG]\nKEY=abcdef\n");
    // Filled with x so that a missing closing zero would show in the comparison instead of being
    // hidden by a zero already there.
    char text[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(platform::GetPrivateProfileString("LOG", "KEY", "", text, sizeof text, folder / "p.ini"), 3u);
    EXPECT_STREQ(text, "abc");
    // The default is cut by the same rule as a value from the file: three characters and the
    // closing zero fill the four bytes.
    EXPECT_EQ(platform::GetPrivateProfileString("LOG", "NONE", "long default", text, sizeof text,
                                                folder / "p.ini"),
              3u);
    EXPECT_STREQ(text, "lon");
}

}  // namespace
