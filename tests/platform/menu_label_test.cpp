// Access keys in menu texts: the "&" of the resources becomes GTK's "_".

#include <ostream>

#include <gtest/gtest.h>

#include "platform/menu_label.h"

namespace {

struct Case {
    const char* text;
    const char* label;
};

constexpr Case kCases[] = {
    {u8"VelmoraUpdater 정보(&A)...", u8"VelmoraUpdater 정보(_A)..."},
    {"&Close", "_Close"},
    {"R&&D", "R&D"},            // a doubled ampersand is a plain one
    {"snake_case", "snake__case"},  // a plain underscore stays plain
    {"trailing&", "trailing&"},
    {"", ""},
};

void PrintTo(const Case& row, std::ostream* out) { *out << '"' << row.text << '"'; }

class MnemonicFromAccessKey : public ::testing::TestWithParam<Case> {};

TEST_P(MnemonicFromAccessKey, MarksTheSameKey) {
    EXPECT_EQ(platform::MnemonicFromAccessKey(GetParam().text), GetParam().label)
        << "text: " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, MnemonicFromAccessKey, ::testing::ValuesIn(kCases));

}  // namespace
