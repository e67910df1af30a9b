// The rules both transports keep: request targets that WinINet's
// canonicalisation leaves as they are, header blocks checked line by line,
// the headers a request carries with its range, and where it goes. Plain
// text rules, so they run on every system.

#include <gtest/gtest.h>

#include "platform/http_rules.h"

namespace {

// Checks four functions that work on text alone, with no server or socket. For three of them a row
// struct, its table, a fixture and an instantiation belong together: gtest hands the test one row
// at a time, and the test compares the function's result with what the row expects. The last
// function, which splits a URL, is checked by single calls on one reused result. Row names become
// the ends of test names, so within a table they must be unique and hold only letters, digits or
// underscores.
struct TargetCase {
    const char* name;
    std::string target;
    std::string given;  // to WinINet
};

// gtest finds this by argument-dependent lookup when it prints a parameter; without it a failure
// would show the row's raw bytes.
void PrintTo(const TargetCase& row, std::ostream* out) { *out << row.name; }

// A dot segment is escaped where it stands between slashes or ends at the ? or the end of the
// target, so /v/..?q becomes /v/%2E%2E?q. Dots inside a longer name stay, and so does an escape
// already present, such as %41. Once a backslash is %5C, the dots beside it need no escape.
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

// The platform prefix is required: inside the test the bare name means the fixture class.
TEST_P(WinInetTarget, IsGuardedFromCanonicalisation) {
    EXPECT_EQ(platform::WinInetTarget(GetParam().target), GetParam().given);
}

INSTANTIATE_TEST_SUITE_P(Targets, WinInetTarget, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

struct BlockCase {
    const char* name;
    std::string block;
    bool parses;
    // Left empty in rows that do not parse, where the test expects its own seeded line instead.
    std::vector<std::pair<std::string, std::string>> lines;
};

void PrintTo(const BlockCase& row, std::ostream* out) { *out << row.name; }

// Only the blanks between colon and value are dropped: "A:\t  x y \r\n" gives "x y " with its last
// space. Empty lines at the end of a block are passed over.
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
    // The seeded line shows both outcomes: a block that parses replaces it, even an empty block,
    // and a refused one leaves it untouched. In NoColon the good first line must not appear
    // either.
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

// A request's block and range -> the headers it carries, in order.
struct RequestHeaderCase {
    const char* name;
    std::string block;
    bool ranged;
    // Both ends are inclusive, so 0 and 9 give bytes=0-9; kToTheEnd as last leaves the upper end
    // open, so 5 gives bytes=5-.
    uint64_t first, last;
    // Empty when no If-Range header is expected.
    const char* ifRange;
    std::vector<std::pair<std::string, std::string>> headers;
};

constexpr uint64_t kToTheEnd = platform::ByteRange::kToTheEnd;

void PrintTo(const RequestHeaderCase& row, std::ostream* out) { *out << row.name; }

// A repeated name keeps the place and spelling of its first line but takes the later value: X-A:
// 1, B: 2, x-a: 3 gives X-A: 3, then B: 2. A range likewise replaces a Range line from the block.
const RequestHeaderCase kRequestHeaders[] = {
    {"None", "", false, 0, kToTheEnd, "", {}},
    {"LaterLineOfTheSameNameWins", "X-A: 1\r\nB: 2\r\nx-a: 3\r\n", false, 0, kToTheEnd, "",
     {{"X-A", "3"}, {"B", "2"}}},
    {"RangeToTheEnd", "", true, 5, kToTheEnd, "", {{"Range", "bytes=5-"}}},
    {"RangeWithIfRange", "A: 1\r\n", true, 0, 9, "\"v1\"",
     {{"A", "1"}, {"Range", "bytes=0-9"}, {"If-Range", "\"v1\""}}},
    {"RangeOverTheBlocks", "Range: bytes=1-\r\n", true, 7, kToTheEnd, "", {{"Range", "bytes=7-"}}},
};

class RequestHeaders : public ::testing::TestWithParam<RequestHeaderCase> {};

TEST_P(RequestHeaders, AreTheBlocksThenTheRanges) {
    platform::HttpRequest request;
    request.headers = GetParam().block;
    request.ranged = GetParam().ranged;
    // Filled in for every row, so in rows without a range the flag alone must keep the Range
    // header out.
    request.range = {GetParam().first, GetParam().last, GetParam().ifRange};
    std::vector<platform::HeaderLine> headers;
    ASSERT_EQ(platform::RequestHeaders(request, headers), 0u);
    std::vector<std::pair<std::string, std::string>> carried;
    for (const platform::HeaderLine& header : headers) carried.emplace_back(header.name, header.value);
    EXPECT_EQ(carried, GetParam().headers);
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestHeaders, ::testing::ValuesIn(kRequestHeaders),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST can share this name with the fixture because the instantiation puts its prefix
// before the parameterized suite's name.
TEST(RequestHeaders, ABadLineFailsTheRequest) {
    platform::HttpRequest request;
    request.headers = "No colon\r\n";
    std::vector<platform::HeaderLine> headers;
    EXPECT_EQ(platform::RequestHeaders(request, headers), platform::ERROR_HTTP_INVALID_HEADER);
}

// A URL -> where the request goes, as both transports send it.
TEST(PlaceOf, IsTheAbsoluteSafeTargetOnTheSchemesPort) {
    // Each successful call overwrites this, so its fields are checked before the next one.
    platform::RequestPlace place;
    ASSERT_EQ(platform::PlaceOf("http://h/v?a b", place), 0u);
    EXPECT_EQ(place.url, "http://h:80/v?a%20b");
    // The scheme is matched in any case and written in lower case, and a URL without a path gets
    // "/" before its query.
    ASSERT_EQ(platform::PlaceOf("HTTPS://h:8443?q", place), 0u);
    EXPECT_TRUE(place.secure);
    EXPECT_EQ(place.path, "/?q");
    EXPECT_EQ(place.url, "https://h:8443/?q");
    EXPECT_EQ(platform::PlaceOf("ftp://h/v", place), platform::ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    EXPECT_EQ(platform::PlaceOf("http:///v", place), platform::ERROR_INTERNET_INVALID_URL);
}

}  // namespace
