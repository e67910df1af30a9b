// Which failures are tried again, after how long, and what a retry says;
// what a resumed download asks for and which replies it takes.

#include <gtest/gtest.h>

#include "steps/package_resume.h"
#include "steps/retry_policy.h"

namespace {

using std::chrono::milliseconds;

// Holds the rules for retrying and resuming a download to tables of inputs and results, with no
// network and no real waiting. CanPass judges whether a failure is worth another try, RetryCount
// bounds the number of retries, and RetryWait turns the retry's number, a random spread and the
// server's Retry-After into a pause that RetryLogLine reports. For a resumed download,
// ResumeValidator picks the value that ResumeHeaders sends as If-Range, and JudgeResumeReply
// decides from the status and Content-Range whether the bytes kept can be continued.
struct PassCase {
    const char* name;
    TryFailure failure;
    bool passes;
};

void PrintTo(const PassCase& row, std::ostream* out) { *out << row.name; }

// A network failure has a code and status 0; an HTTP failure, built by the next helper, has a
// status and code 0.
TryFailure Code(uint32_t code) { return TryFailure{code, 0, "", false}; }
TryFailure Status(uint32_t status) { return TryFailure{0, status, "", false}; }

// Code 12152 stands in two rows with opposite results: the last field of TryFailure marks a reply
// that was too large, and that flag overrules a code which would otherwise pass. Of the 4xx rows
// only 408 and 429 pass, and the 5xx range ends at 599.
const PassCase kPasses[] = {
    {"CannotConnect", Code(12029), true},
    {"Timeout", Code(12002), true},
    {"Aborted", Code(12030), true},
    {"Reset", Code(12031), true},
    {"NoValidReply", Code(12152), true},
    {"ReplyTooLarge", TryFailure{12152, 0, "", true}, false},
    {"NameNotResolved", Code(12007), false},
    {"Cancelled", Code(12017), false},
    {"UntrustedCertificate", Code(12045), false},
    {"CertificateName", Code(12038), false},
    {"InvalidUrl", Code(12005), false},
    {"RequestTimeout", Status(408), true},
    {"TooManyRequests", Status(429), true},
    {"InternalError", Status(500), true},
    {"Unavailable", Status(503), true},
    {"Last5xx", Status(599), true},
    {"Ok", Status(200), false},
    {"NotFound", Status(404), false},
    {"Forbidden", Status(403), false},
    {"RangeNotSatisfiable", Status(416), false},
    {"Beyond5xx", Status(600), false},
};

class RetryPasses : public ::testing::TestWithParam<PassCase> {};

TEST_P(RetryPasses, OnlyWhatAFlakyLinkGives) { EXPECT_EQ(CanPass(GetParam().failure), GetParam().passes); }

INSTANTIATE_TEST_SUITE_P(Failures, RetryPasses, ::testing::ValuesIn(kPasses),
                         [](const auto& info) { return std::string(info.param.name); });

// retry, spread, Retry-After -> the wait.
struct WaitCase {
    int retry;
    // From 0 to 1, where 0.5 leaves the doubled wait as it is.
    double spread;
    const char* retryAfter;
    milliseconds wait;
};

TEST(RetryWait, DoublesWithAQuarterEitherWayUnlessTheServerSaysHowLong) {
    // Without a usable Retry-After the wait is 1000 ms doubled for each further retry, times a
    // factor from 0.75 to 1.25: retry 3 at spread 1.0 gives 4000 * 1.25 = 5000. A whole number of
    // seconds from 0 to 30 replaces that wait and ignores the spread, so "7" gives 7000 even on
    // retry 3. Anything else, such as 31, a negative number, a fraction or a date, falls back to
    // the doubling.
    const WaitCase cases[] = {
        {1, 0.0, "", milliseconds(750)},    {1, 0.5, "", milliseconds(1000)},
        {1, 1.0, "", milliseconds(1250)},   {2, 0.0, "", milliseconds(1500)},
        {2, 1.0, "", milliseconds(2500)},   {3, 0.5, "", milliseconds(4000)},
        {3, 1.0, "", milliseconds(5000)},   {1, 0.5, "0", milliseconds(0)},
        {3, 0.5, "7", milliseconds(7000)},  {1, 0.0, "30", milliseconds(30000)},
        {1, 0.5, "31", milliseconds(1000)}, {2, 0.5, "3600", milliseconds(2000)},
        {1, 0.5, "-1", milliseconds(1000)}, {1, 0.5, "1.5", milliseconds(1000)},
        {1, 0.5, "Wed, 21 Oct 2015 07:28:00 GMT", milliseconds(1000)},
    };
    for (const WaitCase& c : cases) {
        EXPECT_EQ(RetryWait(c.retry, c.spread, c.retryAfter), c.wait)
            << "retry " << c.retry << ", spread " << c.spread << ", Retry-After \"" << c.retryAfter << "\"";
    }
}

// The most a server that is down costs: three waits at their longest.
TEST(RetryWait, ThreeRetriesCostAtMostAboutEightSeconds) {
    milliseconds total{0};
    // 1250 + 2500 + 5000 = 8750. The bound holds only while the server sends no Retry-After, which
    // may ask for up to 30 seconds each time.
    for (int retry = 1; retry <= kMostRetries; ++retry) total += RetryWait(retry, 1.0, "");
    EXPECT_EQ(total, milliseconds(8750));
}

TEST(RetryWait, RandomSpreadStaysInItsRangeAndVaries) {
    // Each starts at the opposite end of the range, so the draws themselves set both.
    double low = 1, high = 0;
    for (int i = 0; i < 1000; ++i) {
        const double spread = RandomSpread();
        ASSERT_GE(spread, 0.0);
        // 1.0 itself is excluded, so the longest waits in the table above are limits that a real
        // draw does not quite reach.
        ASSERT_LT(spread, 1.0);
        low = std::min(low, spread);
        high = std::max(high, spread);
    }
    // With evenly spread draws, the chance that 1000 of them all miss this lowest tenth is 0.9 to
    // the power 1000, so a failure means the spread is wrong and not bad luck.
    EXPECT_LT(low, 0.1);
    EXPECT_GT(high, 0.9);
}

TEST(RetryCount, IsHeldToNoneToThree) {
    // A value outside 0 to 3 is moved to the nearer end and not rejected: -5 becomes 0 and 100
    // becomes 3.
    EXPECT_EQ(RetryCount(-5), 0);
    EXPECT_EQ(RetryCount(0), 0);
    EXPECT_EQ(RetryCount(2), 2);
    EXPECT_EQ(RetryCount(3), 3);
    EXPECT_EQ(RetryCount(100), 3);
}

TEST(RetryTexts, NameTheRetryTheWaitAndTheReason) {
    // 1149 ms lies just under the point where rounding to one decimal would give 1.2.
    EXPECT_EQ(RetryLogLine(1, 3, milliseconds(1149), Code(12029), "http://h/update/p.zip"),
              "retry 1/3 in 1.1 s : network error 12029 (http://h/update/p.zip)");
    EXPECT_EQ(RetryLogLine(2, 2, milliseconds(30000), Status(503), "https://h:8443/version/appinfo.php"),
              "retry 2/2 in 30.0 s : HTTP status 503 (https://h:8443/version/appinfo.php)");
    EXPECT_EQ(RetryBarText(1, 3), "재시도 대기 중 (1/3)…");
}

// A Content-Range value -> first, last, total, or refused.
struct RangeCase {
    const char* text;
    bool parses;
    uint64_t first, last, total;
};

TEST(ContentRange, TakesBytesFirstLastAndTotal) {
    // Both positions are inclusive and count from 0, so the last must be below the total: 199 of
    // 200 is taken, 199 of 150 refused. A total of "*" is accepted as kUnknownLength, but "*" in
    // place of the range is not. The row past 5000000000 needs more than 32 bits.
    const RangeCase cases[] = {
        {"bytes 100-199/200", true, 100, 199, 200},
        {"bytes 0-0/1", true, 0, 0, 1},
        {"bytes 100-199/*", true, 100, 199, kUnknownLength},
        {"bytes 5000000000-5000000009/5000000010", true, 5000000000u, 5000000009u, 5000000010u},
        {"bytes */200", false, 0, 0, 0},
        {"bytes 100-199/150", false, 0, 0, 0},
        {"bytes 199-100/200", false, 0, 0, 0},
        {"bytes 100-/200", false, 0, 0, 0},
        {"items 100-199/200", false, 0, 0, 0},
        {"bytes 100-199/200x", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const RangeCase& c : cases) {
        uint64_t first = 0, last = 0, total = 0;
        ASSERT_EQ(ParseContentRange(c.text, first, last, total), c.parses) << c.text;
        // After a refusal the three outputs are left unchecked, so callers must not count on them.
        if (c.parses) {
            EXPECT_EQ(first, c.first) << c.text;
            EXPECT_EQ(last, c.last) << c.text;
            EXPECT_EQ(total, c.total) << c.text;
        }
    }
}

TEST(ResumeRequest, AsksForTheRestIfTheFileIsTheSame) {
    // "bytes=first-last If-Range", or "whole".
    const auto asked = [](const ResumePoint& point) {
        platform::HttpRequest request;
        AskForTheRest(point, request);
        if (!request.ranged) return std::string("whole");
        const std::string last =
            request.range.last == platform::ByteRange::kToTheEnd ? "" : std::to_string(request.range.last);
        return "bytes=" + std::to_string(request.range.first) + "-" + last + " " + request.range.ifRange;
    };
    EXPECT_EQ(asked({1500, 4000, "\"v1\""}), "bytes=1500- \"v1\"");
    EXPECT_EQ(asked({1500, 4000, ""}), "whole") << "no validator: nothing to vouch for the bytes kept";
    EXPECT_EQ(asked({0, 4000, "\"v1\""}), "whole") << "nothing kept";
    EXPECT_EQ(ResumeValidator("\"v1\"", "Tue, 01 Dec 2026 10:00:00 GMT"), "\"v1\"");
    EXPECT_EQ(ResumeValidator("W/\"v1\"", "Tue, 01 Dec 2026 10:00:00 GMT"), "Tue, 01 Dec 2026 10:00:00 GMT");
    EXPECT_EQ(ResumeValidator("", "Tue, 01 Dec 2026 10:00:00 GMT"), "Tue, 01 Dec 2026 10:00:00 GMT");
    EXPECT_EQ(ResumeValidator("W/\"v1\"", ""), "");
}

// The reply to "Range: bytes=1500-" -> what becomes of the bytes kept.
struct VerdictCase {
    const char* name;
    uint64_t knownTotal;
    uint32_t status;
    const char* contentRange;
    ResumeVerdict verdict;
    uint64_t total;  // on Append
};

void PrintTo(const VerdictCase& row, std::ostream* out) { *out << row.name; }

// A 206 is appended only if it starts at 1500, where the kept bytes end, and its total agrees with
// the known one. An unsaid total is a misfit when the length was known, but fits when it was not.
// When the length was unknown and the reply states it, the total is learned from there. A 416 is a
// misfit like a wrong range, while 200 and 404 lead to Restart.
const VerdictCase kVerdicts[] = {
    {"RestOfTheSameFile", 4000, 206, "bytes 1500-3999/4000", ResumeVerdict::Append, 4000},
    {"RestOfAFileOfUnknownLength", kUnknownLength, 206, "bytes 1500-3999/4000", ResumeVerdict::Append, 4000},
    {"UnknownLengthStill", kUnknownLength, 206, "bytes 1500-3999/*", ResumeVerdict::Append, kUnknownLength},
    {"TotalUnsaidOfAKnownLength", 4000, 206, "bytes 1500-3999/*", ResumeVerdict::Misfit, 0},
    {"OtherStart", 4000, 206, "bytes 1000-3999/4000", ResumeVerdict::Misfit, 0},
    {"OtherTotal", 4000, 206, "bytes 1500-4999/5000", ResumeVerdict::Misfit, 0},
    {"NoContentRange", 4000, 206, "", ResumeVerdict::Misfit, 0},
    {"NotSatisfiable", 4000, 416, "bytes */4000", ResumeVerdict::Misfit, 0},
    {"WholeFileInstead", 4000, 200, "", ResumeVerdict::Restart, 0},
    {"NotFound", 4000, 404, "", ResumeVerdict::Restart, 0},
};

class ResumeReply : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(ResumeReply, IsAppendedOnlyWhenItFits) {
    const VerdictCase& row = GetParam();
    uint64_t total = 0;
    EXPECT_EQ(JudgeResumeReply({1500, row.knownTotal, "\"v1\""}, row.status, row.contentRange, total), row.verdict);
    // The total carries a meaning only with Append, so the 0 in the other rows is a filler and is
    // not compared.
    if (row.verdict == ResumeVerdict::Append) {
        EXPECT_EQ(total, row.total);
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, ResumeReply, ::testing::ValuesIn(kVerdicts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
