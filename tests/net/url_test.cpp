// How the HTTP layer splits URLs and which bytes it escapes on the wire.

#include <gtest/gtest.h>

#include "platform/http_url.h"

namespace {

constexpr platform::UrlScheme kHttp = platform::UrlScheme::Http;
constexpr platform::UrlScheme kHttps = platform::UrlScheme::Https;
constexpr platform::UrlScheme kOther = platform::UrlScheme::Other;

struct UrlCase {
    const char* name;
    std::string url;
    bool parses;
    platform::UrlScheme scheme;
    std::string host;
    uint16_t port;
    std::string target;
};

// googletest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const UrlCase& row, std::ostream* out) { *out << row.name; }

const UrlCase kUrls[] = {
    {"Http", "http://h/version", true, kHttp, "h", 80, "/version"},
    {"Https", "https://h/v", true, kHttps, "h", 443, "/v"},
    {"UpperCaseScheme", "HTTP://h/v", true, kHttp, "h", 80, "/v"},
    {"ExplicitPort", "http://h.example:8080/v/a.php?q", true, kHttp,
     "h.example", 8080, "/v/a.php?q"},
    {"EmptyPortIsTheDefault", "http://h:/v", true, kHttp, "h", 80, "/v"},
    {"NoPath", "http://h", true, kHttp, "h", 80, ""},
    {"QueryRightAfterHost", "http://h?x/v", true, kHttp, "h", 80, "?x/v"},
    {"Ipv6", "http://[::1]:81/v", true, kHttp, "[::1]", 81, "/v"},
    {"TargetAsWritten", "http://h/a b/%41", true, kHttp, "h", 80, "/a b/%41"},
    {"OtherScheme", "ftp://h/v", true, kOther, "h", 0, "/v"},
    {"NoScheme", "h:80/v", false, kOther, "", 0, ""},
    {"NoHost", "http:///v", false, kOther, "", 0, ""},
    {"Credentials", "http://u:p@h/v", false, kOther, "", 0, ""},
    {"HashInHost", "http://h#x/v", false, kOther, "", 0, ""},
    {"PortZero", "http://h:0/v", false, kOther, "", 0, ""},
    {"PortTooLarge", "http://h:65536/v", false, kOther, "", 0, ""},
};

class ParseUrlCase : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ParseUrlCase, Splits) {
    const UrlCase& row = GetParam();
    platform::ParsedUrl parsed;
    ASSERT_EQ(platform::ParseUrl(row.url, parsed), row.parses);
    if (!row.parses) return;
    EXPECT_EQ(parsed.scheme, row.scheme);
    EXPECT_EQ(parsed.host, row.host);
    EXPECT_EQ(parsed.port, row.port);
    EXPECT_EQ(parsed.target, row.target);
}

// The row name becomes part of the test name, so it must be unique here and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ParseUrlCase, ::testing::ValuesIn(kUrls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SafeRequestText, EscapesWhatARequestLineCannotHold) {
    EXPECT_EQ(platform::SafeRequestText(std::string("/a b\r\n\t\x01\x7F\x80\xFF#", 12) + "%?&/=:@~"),
              "/a%20b%0D%0A%09%01%7F%80%FF%23%?&/=:@~");
    // The explicit length keeps the zero byte; built from the pointer alone, the string would be
    // empty.
    EXPECT_EQ(platform::SafeRequestText(std::string("\0", 1)), "%00");
}

}  // namespace
