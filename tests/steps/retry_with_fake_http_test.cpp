// Retries and resume on a scripted network, no server and no waiting: what
// each sequence of replies leaves in the work folder, what every try asks
// for, the pauses between tries, and what the query and the signature do.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <thread>

#include "res/window_texts.h"
#include "steps/download_package.h"
#include "steps/package_signature.h"
#include "steps/query_version.h"
#include "steps/retry_policy.h"
#include "support/release_fixture.h"
#include "support/fake_http.h"
#include "support/log_tail.h"
#include "support/minisign_tool.h"
#include "support/temp_folder.h"

namespace {

using std::chrono::milliseconds;

// Runs DownloadPackage and QueryVersion against a host that answers from a scripted list of
// replies and records requests, pauses, progress texts and errors. A test fills host.http.script,
// calls one step, then compares those records and the work folder with what the script should lead
// to. The helpers build replies around a 4000-byte package, and FakeRetryTest gives the derived
// fixtures their folder, log and host. The constants are built at start-up in the order written,
// and the table of resume cases is made from them, so they must stay above it.
const std::string kServer = "127.0.0.1:8080";
const std::string kPackageUrl = "http://" + kServer + "/update/v2/p.zip";
const std::string kETag = "\"v1\"";
const std::string kDate = "Tue, 01 Dec 2026 10:00:00 GMT";

// Every offset has a byte of its own, so a piece in the wrong place shows.
std::string MakePackage(size_t size) {
    std::string bytes = "PK\x03\x04";
    // The letters run in rows of 23, and each of three rows in turn starts one letter later:
    // offset 23 gives 'b', not 'a'. The highest letter is 'a' + 22 + 2, which is 'y'. The pattern
    // comes round after 69 bytes, so a piece written 500 bytes off is out of step and the
    // comparison fails.
    for (size_t i = bytes.size(); i < size; ++i) bytes += static_cast<char>('a' + i % 23 + (i / 23) % 3);
    return bytes;
}

const std::string kPackage = MakePackage(4000);
// What the signed tests sign: under Wine its signatures are made at build
// time (make_minisign_fixtures.py).
const std::string kSignedPackage = "PK\x03\x04" + std::string(3000, 'p');

std::string RangeAsked(uint64_t from, const std::string& validator = kETag) {
    return "bytes=" + std::to_string(from) + "- If-Range: " + validator;
}

// The first reply: the whole length announced, cut after `at` bytes.
FakeReply CutAt(size_t at, uint32_t code = 12030, const std::string& package = kPackage) {
    // The ETag goes with the cut reply because the next try can resume only with a validator; the
    // rows that leave it out expect a request for the whole file instead.
    return With("ETag", kETag, CutReply(package.substr(0, at), package.size(), code));
}

// A 206 with the package from `from` on and the given Content-Range.
FakeReply Partial(size_t from, const std::string& contentRange) {
    // The Content-Range is passed in apart from the body, so a row can make it differ from what
    // was asked, such as a start at 1000 when the request said 1500.
    return With("Content-Range", contentRange, Reply(206, kPackage.substr(from)));
}

// The rest from `from` on, cut after `count` bytes of it.
FakeReply CutRest(size_t from, size_t count, const std::string& package = kPackage) {
    const std::string size = std::to_string(package.size());
    FakeReply reply = With("Content-Range",
                           "bytes " + std::to_string(from) + "-" + std::to_string(package.size() - 1) + "/" + size,
                           CutReply(package.substr(from, count), package.size() - from));
    // CutReply is shared with the replies for a first try, so the status that marks a partial
    // answer is set here.
    reply.status = 206;
    return reply;
}

// The end and total are written out for the 4000 bytes of kPackage, so this does not fit
// kSignedPackage, which has 3004.
FakeReply Rest(size_t from) {
    return Partial(from, "bytes " + std::to_string(from) + "-3999/4000");
}

// The message part of each log line: "[INFO]  ... [f:1] : text" -> "text".
std::vector<std::string> Messages(const LogTail& tail) {
    std::vector<std::string> messages;
    // Cuts at the first separator, so one inside the text itself stays. A line has to hold the
    // separator for the cut to be right.
    for (const std::string& line : tail.Lines()) messages.push_back(line.substr(line.find("] : ") + 4));
    return messages;
}

// Compares whole lines; a test that knows just the start of a line uses any_of with rfind(text, 0)
// instead.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class FakeRetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.job.serverHost = kServer;
        // Three retries allow four tries in a row without progress, which is why the scripts that
        // fail throughout hold four replies.
        host.job.retries = 3;
        host.log = &log.logger;
    }

    // Each pause in the range of its retry's number K (1, 2, 3 unless ks
    // says), or exactly a Retry-After (negative: none).
    void ExpectBackOff(const std::vector<milliseconds>& retryAfter = {}, std::vector<int> ks = {}) {
        for (size_t i = 0; i < host.pauses.size(); ++i) {
            const milliseconds pause = host.pauses[i];
            if (i < retryAfter.size() && retryAfter[i].count() >= 0) {
                EXPECT_EQ(pause, retryAfter[i]) << "pause " << i;
                continue;
            }
            const int k = i < ks.size() ? ks[i] : static_cast<int>(i) + 1;
            const long long base = 1000ll << (k - 1);
            EXPECT_GE(pause.count(), base * 3 / 4) << "pause " << i << ", retry " << k;
            EXPECT_LE(pause.count(), base * 5 / 4) << "pause " << i << ", retry " << k;
        }
    }

    TempFolder work;
    // Declared before host, which keeps a pointer to its logger, so the log is destroyed after the
    // host.
    PrivateLog log;
    FakeHttpHost host;
};

// The replies, in order -> the file left, the Range each try asked for, and
// the number K of each retry between them: a try that brought the package
// 1 MiB further gives the retries back, so K starts at 1 again after it.
struct ResumeCase {
    const char* name;
    std::vector<FakeReply> script;
    bool kept;
    // Compared only when kept is true. An empty text with kept true means a file of no bytes, not
    // a missing one.
    std::string stored;
    // Its length is also the number of requests expected. That can be more than the pauses plus
    // one, since a refused resume is asked again from byte 0 without a pause.
    std::vector<std::string> asked;  // each request's headers
    std::vector<int> ks;             // each retry's K, one a pause
    std::string logged;  // one line the log holds; "" for none in particular
};

// Lets GoogleTest name the row in its messages instead of dumping the bytes of the struct.
void PrintTo(const ResumeCase& row, std::ostream* out) { *out << row.name; }

const ResumeCase kResumes[] = {
    {"RestOfTheSameFileIsAppended", {CutAt(1500), Rest(1500)}, true, kPackage, {"", RangeAsked(1500)}, {1},
     "resume at byte 1500 of 4000 (" + kPackageUrl + ")"},
    {"OtherStartStartsAgainAtOnce",
     {CutAt(1500), Partial(1000, "bytes 1000-3999/4000"), Reply(200, kPackage)}, true, kPackage,
     {"", RangeAsked(1500), ""}, {1},
     "resume refused : Content-Range bytes 1000-3999/4000, again from byte 0 (" + kPackageUrl + ")"},
    {"OtherTotalStartsAgainAtOnce",
     {CutAt(1500), Partial(1500, "bytes 1500-4999/5000"), Reply(200, kPackage)}, true, kPackage,
     {"", RangeAsked(1500), ""}, {1}, ""},
    {"WholeFileInsteadStartsAgain", {CutAt(1500), Reply(200, kPackage)}, true, kPackage, {"", RangeAsked(1500)}, {1},
     "resume refused : HTTP status 200, again from byte 0 (" + kPackageUrl + ")"},
    {"NotSatisfiableStartsAgainOnce", {CutAt(1500), Reply(416, ""), Reply(200, kPackage)}, true, kPackage,
     {"", RangeAsked(1500), ""}, {1},
     "resume refused : HTTP status 416, again from byte 0 (" + kPackageUrl + ")"},
    {"ASecondMisfitEndsTheDownload", {CutAt(1500), Reply(416, ""), CutAt(1500), Reply(416, "")}, true, "",
     {"", RangeAsked(1500), "", RangeAsked(1500)}, {1, 2}, ""},
    {"CutBeforeTheLastByteIsNotWhole", {CutAt(3999), Rest(3999)}, true, kPackage, {"", RangeAsked(3999)}, {1}, ""},
    {"EndedShortOfItsLengthIsACut",
     {With("ETag", kETag, AnnouncedLength(Reply(200, kPackage.substr(0, 3999)), 4000)), Rest(3999)}, true, kPackage,
     {"", RangeAsked(3999)}, {1}, ""},
    {"ChunkedWithAValidatorResumes",
     {With("ETag", kETag, Unannounced(CutReply(kPackage.substr(0, 1500), 0))), Rest(1500)}, true, kPackage,
     {"", RangeAsked(1500)}, {1}, "resume at byte 1500 of 4000 (" + kPackageUrl + ")"},
    {"ChunkedWithoutAValidatorStartsAgain",
     {Unannounced(CutReply(kPackage.substr(0, 1500), 0)), UnannouncedReply(kPackage)}, true, kPackage, {"", ""}, {1},
     ""},
    {"LastModifiedWithoutETag",
     {With("Last-Modified", kDate, CutReply(kPackage.substr(0, 1500), 4000)), Rest(1500)}, true, kPackage,
     {"", RangeAsked(1500, kDate)}, {1}, ""},
    {"WeakETagGivesWayToLastModified",
     {With("Last-Modified", kDate, With("ETag", "W/\"v1\"", CutReply(kPackage.substr(0, 1500), 4000))), Rest(1500)},
     true, kPackage, {"", RangeAsked(1500, kDate)}, {1}, ""},
    {"ResetBeforeAnyByteAsksForAll", {CutAt(0, 12031), Reply(200, kPackage)}, true, kPackage, {"", ""}, {1}, ""},
    {"BusyServerKeepsThePartForLater", {CutAt(1500), Reply(503, "busy"), Rest(1500)}, true, kPackage,
     {"", RangeAsked(1500), RangeAsked(1500)}, {1, 2}, ""},
    {"ManyCutsAddUp", {CutAt(1000), CutRest(1000, 1000), Rest(2000)}, true, kPackage,
     {"", RangeAsked(1000), RangeAsked(2000)}, {1, 2}, ""},
    {"NotFoundIsStoredAtOnce", {Reply(404, "<h1>Not Found</h1>")}, true, "<h1>Not Found</h1>", {""}, {}, ""},
    {"ServerDownThroughout", {Failure(12029), Failure(12029), Failure(12029), Failure(12029)}, false, "",
     {"", "", "", ""}, {1, 2, 3}, "retry 1/3 in "},
    {"NameNotResolvedIsNotRetried", {Failure(12007)}, false, "", {""}, {}, ""},
    {"LastTrysErrorPageIsStored", {Reply(503, "a"), Reply(500, "b"), Reply(502, "c"), Reply(503, "busy")}, true,
     "busy", {"", "", "", ""}, {1, 2, 3}, ""},
    {"LongerThanTheDiskIsNotRetried", {AnnouncedLength(Reply(200, "PK"), 1ull << 62)}, false, "", {""}, {}, ""},
    // Tries that bring less than 1 MiB more each give nothing back: a server
    // that drips a little a try cannot hold the run.
    {"SmallCutsRunOutOfRetries",
     {CutAt(800), CutRest(800, 800), CutRest(1600, 800), CutRest(2400, 800)}, true, kPackage.substr(0, 3200),
     {"", RangeAsked(800), RangeAsked(1600), RangeAsked(2400)}, {1, 2, 3}, ""},
    {"TheSameBytesAgainRunOutOfRetries",
     {CutAt(1500), CutAt(1500), CutAt(1500), CutAt(1500)}, true, kPackage.substr(0, 1500),
     {"", RangeAsked(1500), RangeAsked(1500), RangeAsked(1500)}, {1, 2, 3},
     "resume refused : HTTP status 200, again from byte 0"},
};

// FakeRetryTest is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class FakeResume : public FakeRetryTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(FakeResume, LeavesWhatTheTriesGive) {
    const ResumeCase& row = GetParam();
    host.http.script.assign(row.script.begin(), row.script.end());
    EXPECT_EQ(DownloadPackage(host, "v2", "p.zip", work.path()), StepOutcome::Next);
    ASSERT_EQ(host.http.requests.size(), row.asked.size());
    for (size_t i = 0; i < row.asked.size(); ++i) {
        EXPECT_EQ(host.http.requests[i].sent, "GET " + kPackageUrl + " as MyWeb, direct") << "request " << i;
        EXPECT_EQ(host.http.requests[i].range, row.asked[i]) << "request " << i;
        EXPECT_TRUE(host.http.requests[i].released) << "request " << i;
    }
    EXPECT_EQ(host.pauses.size(), row.ks.size());
    ExpectBackOff({}, row.ks);
    ASSERT_EQ(work.Exists("p.zip"), row.kept);
    if (row.kept) {
        EXPECT_EQ(work.Read("p.zip"), row.stored);
    }
    const std::vector<std::string> lines = Messages(log.tail);
    if (!row.logged.empty()) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&row](const std::string& line) { return line.rfind(row.logged, 0) == 0; }))
            << "no line starting " << row.logged;
    }
    EXPECT_TRUE(host.errors.empty());
}

// GoogleTest takes letters, digits and underscores in a test name and needs each to be unique, so
// a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Replies, FakeResume, ::testing::ValuesIn(kResumes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeRetryTest, EachRetryIsOneLogLineAndTheBarSaysItIsComing) {
    host.http.script = {Failure(12029), Reply(503, ""), Reply(200, kPackage)};
    EXPECT_EQ(DownloadPackage(host, "v2", "p.zip", work.path()), StepOutcome::Next);
    ASSERT_EQ(host.pauses.size(), 2u);
    char first[64], second[64];
    std::snprintf(first, sizeof first, "retry 1/3 in %.1f s : network error 12029 (",
                  static_cast<double>(host.pauses[0].count()) / 1000);
    std::snprintf(second, sizeof second, "retry 2/3 in %.1f s : HTTP status 503 (",
                  static_cast<double>(host.pauses[1].count()) / 1000);
    const std::vector<std::string> lines = log.tail.Lines();
    std::vector<std::string> retries;
    for (const std::string& line : lines) {
        if (line.find("] : retry ") != std::string::npos) retries.push_back(line);
    }
    ASSERT_EQ(retries.size(), 2u);
    EXPECT_EQ(retries[0].rfind("[WARN]  ", 0), 0u) << retries[0];
    EXPECT_NE(retries[0].find("[CVelmoraUpdaterDlg::DownloadPackage:"), std::string::npos);
    EXPECT_NE(retries[0].find(std::string("] : ") + first + kPackageUrl + ")"), std::string::npos) << retries[0];
    EXPECT_NE(retries[1].find(std::string("] : ") + second + kPackageUrl + ")"), std::string::npos) << retries[1];
    EXPECT_TRUE(Contains(host.progressTexts, "재시도 대기 중 (1/3)…"));
    EXPECT_TRUE(Contains(host.progressTexts, "재시도 대기 중 (2/3)…"));
    EXPECT_EQ(work.Read("p.zip"), kPackage);
}

TEST_F(FakeRetryTest, RetryAfterOfAtMostThirtySecondsReplacesTheWait) {
    host.http.script = {With("Retry-After", "7", Reply(429, "")), With("Retry-After", "31", Reply(503, "")),
                        With("Retry-After", "0", Reply(503, "")), Reply(200, kPackage)};
    EXPECT_EQ(DownloadPackage(host, "", "p.zip", work.path()), StepOutcome::Next);
    ASSERT_EQ(host.pauses.size(), 3u);
    ExpectBackOff({milliseconds(7000), milliseconds(-1), milliseconds(0)});
    EXPECT_EQ(work.Read("p.zip"), kPackage);
}

TEST_F(FakeRetryTest, NoRetriesIsTheSingleTryThatKeepsWhatArrived) {
    host.job.retries = 0;
    host.http.script = {CutAt(1500), Rest(1500)};
    EXPECT_EQ(DownloadPackage(host, "", "p.zip", work.path()), StepOutcome::Next);
    EXPECT_EQ(host.http.requests.size(), 1u);
    EXPECT_TRUE(host.pauses.empty());
    EXPECT_EQ(work.Read("p.zip"), kPackage.substr(0, 1500));
}

TEST_F(FakeRetryTest, StopDuringTheWaitEndsTheStepAndRemovesThePart) {
    host.http.script = {CutAt(1500), Rest(1500)};
    host.duringPause = [this] { host.stop = true; };
    EXPECT_EQ(DownloadPackage(host, "", "p.zip", work.path()), StepOutcome::Stop);
    EXPECT_EQ(host.http.requests.size(), 1u);
    EXPECT_FALSE(work.Exists("p.zip"));
    EXPECT_TRUE(host.errors.empty());
}

// A host that tells when its pause has begun: the pause looks for a stop
// before it first waits.
struct PauseWatchingHost : RecordingHost {
    std::promise<void> begun;
    std::atomic<bool> told{false};
    const std::atomic<bool>& StopRequested() override {
        if (!told.exchange(true)) begun.set_value();
        return stop;
    }
};

// The host's own pause ends soon after a stop from another thread.
TEST(HostPause, EndsWithinAMomentOfAStop) {
    PauseWatchingHost host;
    std::future<void> begun = host.begun.get_future();
    bool pausing = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread stopper([&] {
        pausing = begun.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        host.stop = true;
    });
    EXPECT_FALSE(host.PauseBeforeRetry(std::chrono::seconds(20)));
    stopper.join();
    EXPECT_TRUE(pausing) << "the pause had not begun within 5 s";
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(2)) << "the pause of 20 s outlived its stop";
    host.stop = false;
    const auto again = std::chrono::steady_clock::now();
    EXPECT_TRUE(host.PauseBeforeRetry(milliseconds(60)));
    EXPECT_GE(std::chrono::steady_clock::now() - again, milliseconds(60));
}

// With a PUBLIC_KEY: the hash goes on over the bytes that resumed, so the
// signature holds over the package as kept; a restart starts a new hash.
class FakeSignedRetryTest : public FakeRetryTest {
protected:
    void SetUp() override {
        FakeRetryTest::SetUp();
        ASSERT_TRUE(vendor.ok()) << "minisign -G -W failed";
        host.job.publicKey = vendor.publicKeyLine();
        host.job.targetProgram = "app.sh";
        keys.Write("p.zip", kSignedPackage);
        ASSERT_TRUE(vendor.Sign(keys / "p.zip", keys / "p.zip.minisig", "app.sh 2.0"));
        signature = keys.Read("p.zip.minisig");
        release = SignTestRelease(vendor, keys, kSignedPackage);
        ASSERT_TRUE(release.ok);
    }
    TempFolder keys;
    MinisignKeyPair vendor{keys, "vendor"};
    std::string signature;
    TestRelease release;
};

TEST_F(FakeSignedRetryTest, AResumedPackageIsHashedOnce) {
    host.http.script = AfterRelease(release, {CutAt(1500, 12030, kSignedPackage),
                        With("Content-Range", "bytes 1500-3003/3004", Reply(206, kSignedPackage.substr(1500))),
                        Reply(200, signature)});
    EXPECT_EQ(DownloadPackage(host, "v2", "p.zip", work.path()), StepOutcome::Next);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(work.Read("p.zip"), kSignedPackage);
}

TEST_F(FakeSignedRetryTest, APackageStartedAgainIsHashedAfresh) {
    host.http.script = AfterRelease(release, {CutAt(1500, 12030, kSignedPackage), Reply(200, kSignedPackage), Reply(200, signature)});
    EXPECT_EQ(DownloadPackage(host, "v2", "p.zip", work.path()), StepOutcome::Next);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(FakeSignedRetryTest, ACutPackageAfterTheLastTryIsRefusedAsIncomplete) {
    host.job.retries = 1;
    host.http.script = AfterRelease(release, {CutAt(1500, 12030, kSignedPackage), Failure(12029), Reply(200, signature)});
    EXPECT_EQ(DownloadPackage(host, "v2", "p.zip", work.path()), StepOutcome::Stop);
    EXPECT_EQ(host.errors, std::vector<std::string>{res::WindowText(res::Text::SignatureNotVerified)});
    EXPECT_FALSE(work.Exists("p.zip"));
    const std::vector<std::string> lines = Messages(log.tail);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("signature refused : the package file was not written whole", 0) == 0;
    }));
}

TEST_F(FakeSignedRetryTest, TheSignatureIsTriedAgainAfterAFailureThatCanPass) {
    host.http.script = AfterRelease(release, {Reply(200, kSignedPackage), Failure(12031), Reply(502, ""), Reply(200, signature)});
    EXPECT_EQ(DownloadPackage(host, "v2", "p.zip", work.path()), StepOutcome::Next);
    ASSERT_EQ(host.http.requests.size(), 7u);
    EXPECT_EQ(host.http.requests[6].sent, "GET " + kPackageUrl + ".minisig as MyWeb, direct");
    EXPECT_EQ(host.pauses.size(), 2u);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(FakeSignedRetryTest, AMissingSignatureIsRefusedAtOnce) {
    host.http.script = AfterRelease(release, {Reply(200, kSignedPackage), Reply(404, "")});
    EXPECT_EQ(DownloadPackage(host, "v2", "p.zip", work.path()), StepOutcome::Stop);
    EXPECT_EQ(host.http.requests.size(), 5u);
    EXPECT_TRUE(host.pauses.empty());
    EXPECT_EQ(host.errors, std::vector<std::string>{res::WindowText(res::Text::SignatureNotVerified)});
}

// The version query: the same rules, the design's texts after the last try.
class FakeQueryRetryTest : public FakeRetryTest {};

TEST_F(FakeQueryRetryTest, FailuresThatPassAreTriedAgain) {
    host.http.script = {Failure(12029), With("Retry-After", "2", Reply(503, "busy")), Reply(200, "X:p.zip:v2")};
    EXPECT_EQ(QueryVersion(host, "Velmora.exe"), (std::pair<std::string, std::string>{"v2", "p.zip"}));
    EXPECT_EQ(host.http.requests.size(), 3u);
    ASSERT_EQ(host.pauses.size(), 2u);
    ExpectBackOff({milliseconds(-1), milliseconds(2000)});
    EXPECT_TRUE(host.errors.empty());
    const std::vector<std::string> lines = Messages(log.tail);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line == "retry 2/3 in 2.0 s : HTTP status 503 (http://127.0.0.1:8080/version/appinfo.php)";
    }));
}

TEST_F(FakeQueryRetryTest, AfterTheLastTryTheNetworkTextShows) {
    host.http.script = {Failure(12029), Failure(12029), Failure(12029), Failure(12029)};
    EXPECT_EQ(QueryVersion(host, "Velmora.exe"), (std::pair<std::string, std::string>{}));
    EXPECT_EQ(host.http.requests.size(), 4u);
    EXPECT_EQ(host.pauses.size(), 3u);
    EXPECT_EQ(host.errors,
              std::vector<std::string>{"네트워크 오류입니다. 네트워크 상태를 확인해 주세요. (Cannot connect)"});
}

TEST_F(FakeQueryRetryTest, WhatCannotPassIsFinalAtOnce) {
    for (FakeReply reply : {Failure(12007), Reply(404, "X:p.zip"), Reply(200, std::string((1 << 20) + 1, 'x'))}) {
        host.http.requests.clear();
        host.pauses.clear();
        host.http.script = {reply, Reply(200, "X:q.zip")};
        QueryVersion(host, "Velmora.exe");
        EXPECT_EQ(host.http.requests.size(), 1u) << reply.status << " " << reply.failure;
        EXPECT_TRUE(host.pauses.empty());
    }
}

TEST_F(FakeQueryRetryTest, StopDuringTheWaitEndsTheQueryQuietly) {
    host.http.script = {Failure(12029), Reply(200, "X:p.zip")};
    host.duringPause = [this] { host.stop = true; };
    EXPECT_EQ(QueryVersion(host, "Velmora.exe"), (std::pair<std::string, std::string>{}));
    EXPECT_EQ(host.http.requests.size(), 1u);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(FakeQueryRetryTest, HttpsAddressesGoOverHttps) {
    host.job = UpdateJob();
    host.job.retries = 0;
    host.job.serverScheme = "https";
    host.job.serverName = "h";
    host.job.serverPort = 8443;
    host.http.script = {Reply(200, "X:p.zip")};
    QueryVersion(host, "Velmora.exe");
    ASSERT_EQ(host.http.requests.size(), 1u);
    EXPECT_EQ(host.http.requests[0].sent,
              "GET https://h:8443/version/appinfo.php?filename=Velmora.exe&format=json as Request, via proxy");
    host.http.script = {Reply(200, "PK")};
    DownloadPackage(host, "", "p.zip", work.path());
    ASSERT_EQ(host.http.requests.size(), 2u);
    EXPECT_EQ(host.http.requests[1].sent, "GET https://h:8443/update/p.zip as MyWeb, direct");
}

}  // namespace
