// Percent decoding of one reply piece: the digit rule as the server's replies
// have always been read, with no validation of the digits.

#include <gtest/gtest.h>

#include "net/percent_decode.h"

namespace {

struct DecodeCase {
    const char* name;
    std::string input;
    // Compared at full length, so a row with a zero byte must state its length: a bare literal
    // would end there.
    std::string output;
};

void PrintTo(const DecodeCase& row, std::ostream* out) { *out << row.name; }

// Below 'A' a digit is worth its signed byte less 48: 0xB0 is -80, so -128; '%' is 37, so -11. 'z'
// gives 122 - 87 = 35. An escape takes the two bytes after its '%', whatever they are; with fewer
// left it stays as written.
const DecodeCase kCases[] = {
    {"Colon", "x%3Ay", "x:y"},
    {"LowerCaseHex", "%4a", "J"},
    {"UpperCaseHex", "%4A", "J"},
    {"Letter", "%41", "A"},
    {"PlusStaysPlus", "a+b", "a+b"},
    {"EscapedZeroIsKept", "a%00b", std::string("a\0b", 3)},
    {"NonHexDigitsFollowTheRule", "%zz", "S"},               // 16 * 35 + 35 = 595 = 83 mod 256
    {"HighBytesCountAsBelowA", "%\xB0\xA1", "q"},           // 16 * -128 - 143 = 113 mod 256
    {"PercentAsDigit", "%%41", "T1"},                        // 16 * -11 + 4 = 84 mod 256
    {"PercentLast", "ab%", "ab%"},
    {"PercentSecondToLast", "ab%4", "ab%4"},
    {"HighBytesElsewhereUnchanged", "\xC7\xD1", "\xC7\xD1"},
};

class PercentDecodeCase : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecodeCase, Decodes) {
    // Starts non-empty to show that decoding replaces the old content instead of appending.
    std::string output = "replaced";
    EXPECT_EQ(PercentDecode(output, GetParam().input), 0u);
    EXPECT_EQ(output, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Table, PercentDecodeCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PercentDecode, EmptyInputIsInvalidAndLeavesTheOutput) {
    std::string output = "kept";
    EXPECT_EQ(PercentDecode(output, ""), 87u);
    EXPECT_EQ(output, "kept");
}

}  // namespace
