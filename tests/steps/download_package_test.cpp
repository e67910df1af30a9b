// The package download against a real server on 127.0.0.1: the request, the
// file it leaves and the step's advance.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "download_test.h"
#include "platform/file_system.h"
#include "steps/download_package.h"
#include "steps/download_progress.h"
#include "steps/step_guard.h"
#include "support/environment.h"
#include "support/failing_new.h"
#include "support/loopback_server.h"
#include "support/recording_host.h"
#include "support/this_process.h"

namespace {

// Runs the download over real loopback connections and checks the request's bytes, the file left
// in the temporary folder and the StepOutcome returned. Tests of the step point
// host.job.serverHost at the server before the call, while direct calls build the URL themselves.
// The progress part needs no network: it feeds ProgressSink by hand and watches what a recording
// sink behind it receives. Where a test must control when bytes leave or how many, the server gets
// a handler instead of a fixed reply. The request text built here is compared whole, so an added,
// missing or reordered header fails the test.
std::string DownloadRequest(const std::string& target, const std::string& host) {
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: MyWeb\r\n\r\n";
}

struct UrlCase {
    const char* name;
    std::string folder;
    // The path expected in the request line. A folder becomes one more segment after /update, and
    // an empty one must not leave a double slash.
    std::string target;
};

// googletest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const UrlCase& row, std::ostream* out) { *out << row.name; }

const UrlCase kUrls[] = {
    {"WithFolder", "v2", "/update/v2/p.zip"},
    {"WithoutFolder", "", "/update/p.zip"},
};

// WithParamInterface only adds GetParam(). TestWithParam would bring in ::testing::Test a second
// time, next to the one DownloadTest already derives from.
class DownloadPackageUrl : public DownloadTest, public ::testing::WithParamInterface<UrlCase> {};

// The work folder as the job holds it, with a backslash.
TEST_P(DownloadPackageUrl, StoresThePackageInTheWorkFolderAndAdvances) {
    // A hex escape swallows every hex digit after it, so the space behind \x04 matters: a letter
    // such as 'a' there would become part of the escape.
    LoopbackServer server(HttpReply("200 OK", "PK\x03\x04 package"));
    host.job.serverHost = server.hostPort();
    work.Write("PatchTemp/.keep", "");
    EXPECT_EQ(DownloadPackage(host, GetParam().folder, "p.zip", work.path() + "\\PatchTemp"), StepOutcome::Next);
    // The list holds exactly one entry, so a second request would fail here too.
    EXPECT_EQ(server.Requests(), std::vector<std::string>{DownloadRequest(GetParam().target, server.hostPort())});
    // Read back with a forward slash: the backslash in the folder passed above must have worked as
    // a separator and not ended up in a file name.
    EXPECT_EQ(work.Read("PatchTemp/p.zip"), "PK\x03\x04 package");
    EXPECT_TRUE(host.errors.empty());
}

// The lambda turns each row's name into the test's suffix, so names have to be unique within the
// table and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Urls, DownloadPackageUrl, ::testing::ValuesIn(kUrls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, UnreachableServerLeavesNoFileAndStillAdvances) {
    ClosedPort closed;
    host.job.serverHost = closed.hostPort();
    // Next comes back although nothing arrived, so the outcome is no proof of a package; only the
    // missing file tells.
    EXPECT_EQ(DownloadPackage(host, "", "p.zip", work.path()), StepOutcome::Next);
    EXPECT_FALSE(work.Exists("p.zip"));
    EXPECT_EQ(DownloadToFile("http://" + closed.hostPort() + "/update/p.zip", work / "p.zip"), 0u);
    EXPECT_FALSE(work.Exists("p.zip"));
}

TEST_F(DownloadTest, ExceptionIsShownAndStopsTheSequence) {
    LoopbackServer server(HttpReply("200 OK", "PK"));
    host.job.serverHost = server.hostPort();
    // Made before allocations begin to fail, so that the exception comes from the download and not
    // from the test's own string.
    const std::string workFolder = work.path();
    // Starts as the value the test does not expect, so the Stop checked below can only come from
    // RunGuarded.
    StepOutcome outcome = StepOutcome::Next;
    {
        // The inner block ends this object's life before the checks, which allocate strings and
        // vectors of their own.
        FailingAllocations outOfMemory(4096);
        // As the sequencer runs it.
        outcome = RunGuarded([&](IStepHost& h) { return DownloadPackage(h, "", "p.zip", workFolder); }, host);
    }
    EXPECT_EQ(host.errors, std::vector<std::string>{"std::bad_alloc"});
    EXPECT_EQ(outcome, StepOutcome::Stop);
}

// What the server sends -> what the file holds; the count is its length.
struct BodyCase {
    const char* name;
    // The raw bytes the server writes, status line and headers included, which lets a row announce
    // 1000 bytes and deliver 300.
    std::string reply;
    std::string stored;
};

void PrintTo(const BodyCase& row, std::ostream* out) { *out << row.name; }

// Neither an error status nor a short body counts as a failure here: the bytes that came are
// stored and counted. Strings with a leading NUL need their explicit length, or they would be
// built empty. The %41 has to stay three characters and not turn into an A.
const BodyCase kBodies[] = {
    {"NotFoundPageIsStored", HttpReply("404 Not Found", "<h1>Not Found</h1>"), "<h1>Not Found</h1>"},
    {"EmptyBodyLeavesAnEmptyFile", HttpReply("200 OK", ""), ""},
    {"BytesUnchanged", HttpReply("200 OK", std::string("\0\r\n\x1A\xFF%41+", 8)),
     std::string("\0\r\n\x1A\xFF%41+", 8)},
    {"CutShortKeepsWhatArrived", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(300, 'z'),
     std::string(300, 'z')},
    {"NoLengthEndsAtClose", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'n'),
     std::string(5000, 'n')},
};

class DownloadToFileBody : public DownloadTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(DownloadToFileBody, IsStoredAsSent) {
    LoopbackServer server(GetParam().reply);
    // Shows that the file is truncated and not just written over: with the empty body, an
    // untruncated file would still hold all of this text.
    work.Write("p.zip", "an older and longer file that must go");
    EXPECT_EQ(DownloadToFile("http://" + server.hostPort() + "/update/p.zip", work / "p.zip"),
              GetParam().stored.size());
    EXPECT_EQ(work.Read("p.zip"), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Bodies, DownloadToFileBody, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, DestinationThatCannotBeOpenedGivesZero) {
    LoopbackServer server(HttpReply("200 OK", "PK"));
    // The parent folder does not exist. The call has to give up with 0 and must not create the
    // folder to make the path work.
    EXPECT_EQ(DownloadToFile("http://" + server.hostPort() + "/update/p.zip", work / "missing/p.zip"), 0u);
    EXPECT_FALSE(work.Exists("missing"));
}

// The download goes direct, whatever proxy the environment names.
TEST_F(DownloadTest, IgnoresTheEnvironmentsProxy) {
    // Its body is 14 bytes long against the server's 2, so the count alone already tells which of
    // the two answered.
    LoopbackServer proxy(HttpReply("200 OK", "from the proxy"));
    LoopbackServer server(HttpReply("200 OK", "PK"));
    // The variable belongs to the whole process, so it is set for this one call and removed before
    // the checks.
    SetEnvironment("http_proxy", "http://" + proxy.hostPort());
    const uint32_t count = DownloadToFile("http://" + server.hostPort() + "/update/p.zip", work / "p.zip");
    UnsetEnvironment("http_proxy");
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(proxy.Requests().empty());
    EXPECT_EQ(server.Requests().size(), 1u);
}

// What the bar says while the package arrives.
struct ProgressCase {
    const char* name;
    uint64_t received, length;
    // In bytes a second: 5.1e6 is shown as 5.1 MB/s.
    double rate;
    std::string text;
};

void PrintTo(const ProgressCase& row, std::ostream* out) { *out << row.name; }

// A megabyte is 1,000,000 bytes here, so 12345678 reads 12.3 MB. Values are rounded to one decimal
// (123.45e6 gives 123.5) and no larger unit takes over, hence 4321.0 MB. With kUnknownLength the
// total is left out.
const ProgressCase kProgressTexts[] = {
    {"Start", 0, 256000000, 0, "0.0 MB / 256.0 MB · 0.0 MB/s"},
    {"Midway", 12345678, 256000000, 5.1e6, "12.3 MB / 256.0 MB · 5.1 MB/s"},
    {"NoLength", 12345678, kUnknownLength, 5.1e6, "12.3 MB · 5.1 MB/s"},
    {"Large", 4321000000ull, 4321000000ull, 123.45e6, "4321.0 MB / 4321.0 MB · 123.5 MB/s"},
};

class DownloadProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(DownloadProgress, ShowsBytesTotalAndRate) {
    const ProgressCase& c = GetParam();
    EXPECT_EQ(DownloadProgressText(c.received, c.length, c.rate), c.text);
}

INSTANTIATE_TEST_SUITE_P(Texts, DownloadProgress, ::testing::ValuesIn(kProgressTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts what passes to the sink behind it.
struct CountingSink : IDownloadSink {
    uint64_t length = 0;
    std::string data;
    // Makes both calls answer false, though they still record what they were given.
    bool refuse = false;
    bool SetLength(uint64_t announced) override {
        length = announced;
        return !refuse;
    }
    bool Add(const char* piece, size_t size) override {
        data.append(piece, size);
        return !refuse;
    }
};

// A few times a second, with the rate of about the last second.
TEST(ProgressSinkTest, RefreshesAFewTimesASecond) {
    using namespace std::chrono;
    RecordingHost host;
    CountingSink behind;
    steady_clock::time_point now{};
    // The clock is a callable that reads now by reference, so the loop below decides how much time
    // passes and the test never sleeps.
    ProgressSink progress(behind, host, [&now] { return now; });
    ASSERT_TRUE(progress.SetLength(10000000));
    const std::string piece(100000, 'x');
    for (int i = 0; i < 20; ++i) {  // 1 MB a second, in pieces of 0.1 s
        now += milliseconds(100);
        ASSERT_TRUE(progress.Add(piece.data(), piece.size()));
    }
    EXPECT_EQ(behind.length, 10000000u);
    EXPECT_EQ(behind.data.size(), 2000000u);
    // SetLength shows the first text, then every third piece shows one: after 0.3 s there are
    // 300000 bytes, which is 0.3 MB at 1.0 MB/s. The 18th piece gives 1.8 MB; the last two come
    // only 0.1 s and 0.2 s later and show nothing, which leaves seven texts for twenty pieces.
    EXPECT_EQ(host.progressTexts, (std::vector<std::string>{
                                      "0.0 MB / 10.0 MB · 0.0 MB/s",
                                      "0.3 MB / 10.0 MB · 1.0 MB/s",
                                      "0.6 MB / 10.0 MB · 1.0 MB/s",
                                      "0.9 MB / 10.0 MB · 1.0 MB/s",
                                      "1.2 MB / 10.0 MB · 1.0 MB/s",
                                      "1.5 MB / 10.0 MB · 1.0 MB/s",
                                      "1.8 MB / 10.0 MB · 1.0 MB/s",
                                  }));
}

TEST(ProgressSinkTest, PassesARefusalOn) {
    RecordingHost host;
    CountingSink behind;
    behind.refuse = true;
    ProgressSink progress(behind, host);
    EXPECT_FALSE(progress.SetLength(kUnknownLength));
    EXPECT_FALSE(progress.Add("x", 1));
    // A refused length must not reach the bar, so the sink behind has to be asked before the first
    // text is shown.
    EXPECT_TRUE(host.progressTexts.empty());
}

// The server announces 2 MB and sends 64 KiB, then a byte now and then: a
// stop request ends the step at once and the partial package is gone.
TEST_F(DownloadTest, StopRequestAbortsAndRemovesThePartialPackage) {
    // Declared before the server, whose handler writes to both through references. Locals are
    // destroyed in reverse order, so they outlive it.
    std::atomic<bool> closed{false};
    std::promise<void> dripping;  // the first 64 KiB are out: the transfer is under way
    LoopbackServer server([&closed, &dripping](TestSocket socket, const std::string&) {
        const bool sent = SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n" + std::string(64 << 10, 'p'));
        // Set even when the send failed, or the stopper would sit out its full 10 s. A promise can
        // be set only once, so the handler counts on a single connection.
        dripping.set_value();
        if (!sent) return;
        // At most 500 more bytes over about 10 s, far short of the 2000000 announced, so the
        // package cannot be complete before the stop. The loop ends early once the client is gone
        // and a send fails.
        for (int i = 0; i < 500 && SendAll(socket, "p"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        closed = true;
    });
    host.job.serverHost = server.hostPort();
    std::thread stopper([this, under = dripping.get_future()] {
        under.wait_for(std::chrono::seconds(10));
        // Waits up to about 5 s for the file to appear, so that its absence at the end means it
        // was removed and not that it was never created.
        for (int i = 0; i < 500 && !work.Exists("p.zip"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        host.stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const StepOutcome outcome = DownloadPackage(host, "", "p.zip", work.path());
    // Joined before any check: an ASSERT that returned while the thread was still joinable would
    // end the process through std::terminate.
    stopper.join();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome, StepOutcome::Stop);
    EXPECT_FALSE(work.Exists("p.zip"));
    // The server alone would drip for about 10 s, so a step that noticed the stop only at the end
    // of the transfer would miss this limit by far.
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    ASSERT_FALSE(host.progressTexts.empty());
    EXPECT_EQ(host.progressTexts[0], "0.0 MB / 2.0 MB · 0.0 MB/s");
}

TEST_F(DownloadTest, LengthReachesTheSinkAndABarText) {
    LoopbackServer server(HttpReply("200 OK", std::string(1500000, 'k')));
    host.job.serverHost = server.hostPort();
    EXPECT_EQ(DownloadPackage(host, "", "p.zip", work.path()), StepOutcome::Next);
    EXPECT_EQ(work.Read("p.zip").size(), 1500000u);
    // ASSERT and not EXPECT, since the next line indexes the list and an empty one would be
    // undefined behaviour.
    ASSERT_FALSE(host.progressTexts.empty());
    EXPECT_EQ(host.progressTexts[0], "0.0 MB / 1.5 MB · 0.0 MB/s");

    CountingSink sink;
    const std::atomic<bool> never{false};
    LoopbackServer unannounced("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc");
    EXPECT_EQ(DownloadToSink("http://" + unannounced.hostPort() + "/p.zip", sink, never), 3u);
    // Without a Content-Length the sink is told kUnknownLength, and the closing of the connection
    // marks the end of the body.
    EXPECT_EQ(sink.length, kUnknownLength);
    EXPECT_EQ(sink.data, "abc");
}

// 256 MiB made on the fly by the server and never stored: the download
// streams it through, so the process grows by far less than the body.
// AddressSanitizer holds freed memory back for a while, so its builds show
// growth that is not the program's; they check the transfer only.
TEST_F(DownloadTest, LargeBodyStreamsWithFlatMemory) {
    constexpr uint64_t kSize = 256ull << 20;
    LoopbackServer server([](TestSocket socket, const std::string&) {
        if (!SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n")) return;
        // One block sent 4096 times makes the 256 MiB. The server runs in the measured process, so
        // its own memory has to stay small as well.
        const std::string block(64 << 10, 'b');
        for (uint64_t sent = 0; sent < kSize && SendAll(socket, block); sent += block.size()) {
        }
    });
    // The peak is a high-water mark that never falls, so only its rise across the transfer says
    // something about the download.
    const long before = PeakResidentKilobytes();
    // The null device keeps the body off the disk; the count returned is then the evidence that
    // all of it came through.
    EXPECT_EQ(DownloadToFile("http://" + server.hostPort() + "/update/big.zip", NullDevice()), kSize);
#ifndef __SANITIZE_ADDRESS__
    // 32 MiB, an eighth of the body: room for buffers, but far too little to hold the package in
    // memory.
    EXPECT_LT(PeakResidentKilobytes() - before, 32 * 1024);
#else
    (void)before;
#endif
}

}  // namespace
