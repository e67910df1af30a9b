// The one reading of decimal digits.

#include <gtest/gtest.h>

#include "platform/decimal.h"

namespace {

struct DecimalCase {
    const char* name;
    std::string text;
    size_t at;
    size_t maxDigits;
    bool parses;
    uint64_t value;
    size_t end;  // where the digits end, when they parse
};

void PrintTo(const DecimalCase& row, std::ostream* out) { *out << row.name; }

const DecimalCase kCases[] = {
    {"Digits", "123", 0, 18, true, 123, 3},
    {"StopsAtTheFirstOther", "12-34", 0, 18, true, 12, 2},
    {"FromTheMiddle", "bytes 5-9", 6, 18, true, 5, 7},
    {"LeadingZeros", "007", 0, 3, true, 7, 3},
    {"AsManyAsAllowed", "65535", 0, 5, true, 65535, 5},
    {"Largest", "999999999999999999", 0, 18, true, 999999999999999999ull, 18},
    {"MoreThanAllowed", "123456", 0, 5, false, 0, 0},
    {"None", "x1", 0, 18, false, 0, 0},
    {"Empty", "", 0, 18, false, 0, 0},
    {"AtTheEnd", "12", 2, 18, false, 0, 0},
    {"SignIsNoDigit", "-1", 0, 18, false, 0, 0},
};

class ParseDecimalCase : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(ParseDecimalCase, ReadsTheRunOfDigits) {
    const DecimalCase& row = GetParam();
    size_t at = row.at;
    uint64_t value = 42;
    ASSERT_EQ(ParseDecimal(row.text, at, row.maxDigits, value), row.parses);
    if (row.parses) {
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(at, row.end);
    } else {
        EXPECT_EQ(value, 42u) << "a failed reading leaves the value alone";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ParseDecimalCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseDecimal, WholeTextIsDigitsOnly) {
    uint64_t value = 0;
    EXPECT_TRUE(ParseDecimal("17", 3, value));
    EXPECT_EQ(value, 17u);
    EXPECT_FALSE(ParseDecimal("17 ", 3, value));
    EXPECT_FALSE(ParseDecimal("1000", 3, value));
    EXPECT_FALSE(ParseDecimal("", 3, value));
}

}  // namespace
