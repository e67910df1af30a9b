// What the WinINet layer gives WinINet: request targets that WinINet's
// canonicalisation leaves as they are, and header blocks checked line by
// line. Plain text rules, so they run on every system.

#include <gtest/gtest.h>

#include "platform/http_text.h"

namespace {

// Runs two text functions of the platform layer against tables: rows of kTargets go through
// WinInetTarget and rows of kBlocks through ParseHeaderBlock, and the result is compared with the
// row's expectation. A row's name serves both as the suffix of its gtest case and as its printed
// form, so names must be unique within a table and hold only letters, digits and underscores.
// Strings are the sole input, so no server or connection is needed.
struct TargetCase {
    const char* name;
    std::string target;
    std::string given;  // to WinINet
};

void PrintTo(const TargetCase& row, std::ostream* out) { *out << row.name; }

// Dots are escaped only where they fill a whole segment: both do in /v?q=/../x/./, while f=.. and
// .c hold other characters and stay. An existing escape such as v%41 is not escaped again.
const TargetCase kTargets[] = {
    {"VersionQuery", "/version/appinfo.php?filename=Velmora.exe&format=json",
     "/version/appinfo.php?filename=Velmora.exe&format=json"},
    {"ParentSegment", "/a/../v%41/version", "/a/%2E%2E/v%41/version"},
    {"CurrentSegment", "/./v", "/%2E/v"},
    {"DotSegmentAtTheEnd", "/v/..", "/v/%2E%2E"},
    {"DotSegmentBeforeTheQuery", "/v/..?q", "/v/%2E%2E?q"},
    {"DotSegmentsInTheQuery", "/v?q=/../x/./", "/v?q=/%2E%2E/x/%2E/"},
    {"DotsWithinNamesStay", "/.../a.b/.c/d./..e?f=..", "/.../a.b/.c/d./..e?f=.."},
    {"Backslash", "/v?filename=sub\\..\\a.exe", "/v?filename=sub%5C..%5Ca.exe"},
    {"WhatNoRequestLineHolds", "/a b?x#\r\n\xB0", "/a%20b?x%23%0D%0A%B0"},
};

class WinInetTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(WinInetTarget, IsGuardedFromCanonicalisation) {
    // The namespace is needed, since the bare name means the fixture class here.
    EXPECT_EQ(platform::WinInetTarget(GetParam().target), GetParam().given);
}

INSTANTIATE_TEST_SUITE_P(Targets, WinInetTarget, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

struct BlockCase {
    const char* name;
    std::string block;
    bool parses;
    std::vector<std::pair<std::string, std::string>> lines;
};

void PrintTo(const BlockCase& row, std::ostream* out) { *out << row.name; }

const BlockCase kBlocks[] = {
    {"RequestHeaderBlock",
     "Accept: text*/*\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.0;* Windows NT)\r\n"
     "Content-type: application/x-www-form-urlencoded\r\n\r\n\r\n",
     true,
     {{"Accept", "text*/*"},
      {"User-Agent", "Mozilla/4.0 (compatible; MSIE 5.0;* Windows NT)"},
      {"Content-type", "application/x-www-form-urlencoded"}}},
    {"LastLineUnended", "A: 1\r\nB: 2", true, {{"A", "1"}, {"B", "2"}}},
    {"BlanksAfterTheColonOnly", "A:\t  x y \r\n", true, {{"A", "x y "}}},
    {"EmptyValue", "A:\r\n", true, {{"A", ""}}},
    {"Empty", "", true, {}},
    {"NoColon", "A: 1\r\nNo colon\r\n", false, {}},
    {"NoName", ": x\r\n", false, {}},
    {"NameWithSpace", "A B: x\r\n", false, {}},
    {"LineFeedAlone", "A: 1\nB: 2\r\n", false, {}},
    {"CarriageReturnAlone", "A: 1\rB: 2\r\n", false, {}},
};

class HeaderBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(HeaderBlock, IsTakenWholeOrNotAtAll) {
    // The seeded line makes both outcomes visible: a successful parse must replace it, even with
    // nothing for the empty block, and a failed one must leave it, though NoColon fails only after
    // a good first line.
    std::vector<platform::HeaderLine> lines = {{"kept", "as it was"}};
    ASSERT_EQ(platform::ParseHeaderBlock(GetParam().block, lines), GetParam().parses);
    std::vector<std::pair<std::string, std::string>> taken;
    for (const platform::HeaderLine& line : lines) taken.emplace_back(line.name, line.value);
    if (GetParam().parses) {
        EXPECT_EQ(taken, GetParam().lines);
    } else {
        EXPECT_EQ(taken, (std::vector<std::pair<std::string, std::string>>{{"kept", "as it was"}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, HeaderBlock, ::testing::ValuesIn(kBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
