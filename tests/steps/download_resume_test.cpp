// Retries and resume through the system's HTTP layer against a real server
// on 127.0.0.1: the Range and If-Range a resumed try puts on the wire, the
// reply headers it reads back (ETag, Last-Modified, Content-Range,
// Retry-After), and the file it leaves. The pauses between tries are
// recorded instead of waited for.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "steps/download_package.h"
#include "steps/query_version.h"
#include "support/loopback_server.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

namespace {

// The system's transport, without the waiting.
struct LoopbackHost : RecordingHost {
    // Notes the wait and returns at once. The answer is false once a stop has been requested, so a
    // stop also ends the retries.
    bool PauseBeforeRetry(std::chrono::milliseconds wait) override {
        pauses.push_back(wait);
        return !stop;
    }
    std::vector<std::chrono::milliseconds> pauses;
};

// The bytes vary by position, so a resume joined at the wrong place shows up in the comparison.
// Letters cycle every 23 bytes and shift by up to two, which makes the pattern repeat only after
// 69: index 4 gives 'e', index 23 gives 'b'. A size below 4 still returns the four leading bytes.
std::string MakePackage(size_t size) {
    std::string bytes = "PK\x03\x04";
    for (size_t i = bytes.size(); i < size; ++i) bytes += static_cast<char>('a' + i % 23 + (i / 23) % 3);
    return bytes;
}

// The 416 reply below spells this size out in its Content-Range, so the two have to change
// together.
const std::string kPackage = MakePackage(40000);
const std::string kDate = "Tue, 01 Dec 2026 10:00:00 GMT";

// Headers of a reply that ends with its connection; body as given, which
// may be short of the length announced.
std::string Head(const std::string& status, size_t length, const std::string& more) {
    // The extra headers go in as they stand, so each has to bring its own \r\n.
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(length) + "\r\n" + more +
           "Connection: close\r\n\r\n";
}

// The last position in Content-Range is inclusive: from 15000 the header reads "bytes
// 15000-39999/40000" and 25000 bytes follow. The start must lie below the package's size, or the
// subtraction wraps.
std::string Rest(size_t from) {
    return Head("206 Partial Content", kPackage.size() - from,
                "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(kPackage.size() - 1) + "/" +
                    std::to_string(kPackage.size()) + "\r\n") +
           kPackage.substr(from);
}

// The line breaks on both sides demand a whole header line, so "Range: bytes=15000-" matches
// neither inside If-Range nor a range that also names an end.
bool Has(const std::string& request, const std::string& line) {
    return request.find("\r\n" + line + "\r\n") != std::string::npos;
}

bool Ranged(const std::string& request) { return request.find("\r\nRange:") != std::string::npos; }

class DownloadResume : public ::testing::Test {
protected:
    void SetUp() override {
        ClearProxyEnvironment();
        host.job.retries = 3;
    }

    // Serves the replies in order, one a connection.
    std::unique_ptr<LoopbackServer> Serve(std::vector<std::string> replies) {
        auto server = std::make_unique<LoopbackServer>(
            [replies, next = std::make_shared<std::atomic<size_t>>(0)](TestSocket socket, const std::string&) {
                // The counter sits behind a shared_ptr because an atomic cannot be copied, while
                // copies of the handler must go on counting from the same place.
                const size_t index = (*next)++;
                // A connection beyond the last reply gets no answer, so one try too many fails
                // instead of being served an old reply.
                if (index < replies.size()) SendAll(socket, replies[index]);
            });
        host.job.serverHost = server->hostPort();
        return server;
    }

    TempFolder work;
    LoopbackHost host;
};

TEST_F(DownloadResume, ACutPackageGoesOnWithRangeAndIfRange) {
    auto server = Serve({Head("200 OK", kPackage.size(), "ETag: \"v1\"\r\n") + kPackage.substr(0, 15000),
                         Rest(15000)});
    ASSERT_NE(server->port(), 0);
    EXPECT_EQ(DownloadPackage(host, "", "p.zip", work.path()), StepOutcome::Next);
    const std::vector<std::string> requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(Ranged(requests[0])) << requests[0];
    EXPECT_TRUE(Has(requests[1], "Range: bytes=15000-")) << requests[1];
    // The ETag goes back exactly as it came, quotes included.
    EXPECT_TRUE(Has(requests[1], "If-Range: \"v1\"")) << requests[1];
    EXPECT_EQ(host.pauses.size(), 1u);
    // Compared with == so that a mismatch reports a size instead of printing 40000 bytes.
    EXPECT_TRUE(work.Read("p.zip") == kPackage) << "the file holds " << work.Read("p.zip").size() << " bytes";
}

TEST_F(DownloadResume, NotSatisfiableStartsAgainWithTheWholePackage) {
    auto server = Serve({Head("200 OK", kPackage.size(), "Last-Modified: " + kDate + "\r\n") + kPackage.substr(0, 9000),
                         Head("416 Range Not Satisfiable", 0, "Content-Range: bytes */40000\r\n"),
                         HttpReply("200 OK", kPackage)});
    EXPECT_EQ(DownloadPackage(host, "v2", "p.zip", work.path()), StepOutcome::Next);
    const std::vector<std::string> requests = server->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(Has(requests[1], "Range: bytes=9000-")) << requests[1];
    // The first reply had no ETag, so its Last-Modified date serves as the validator.
    EXPECT_TRUE(Has(requests[1], "If-Range: " + kDate)) << requests[1];
    EXPECT_FALSE(Ranged(requests[2])) << requests[2];
    EXPECT_EQ(host.pauses.size(), 1u) << "the new request follows the 416 at once";
    EXPECT_TRUE(work.Read("p.zip") == kPackage);
}

TEST_F(DownloadResume, RetryAfterComesFromTheReply) {
    auto server = Serve({Head("503 Service Unavailable", 4, "Retry-After: 0\r\n") + "busy",
                         Head("429 Too Many Requests", 0, "Retry-After:  3 \r\n"), HttpReply("200 OK", kPackage)});
    EXPECT_EQ(DownloadPackage(host, "", "p.zip", work.path()), StepOutcome::Next);
    EXPECT_EQ(server->Requests().size(), 3u);
    // A Retry-After of 0 still counts as a pause, one of no length, and the blanks around the 3
    // are ignored.
    EXPECT_EQ(host.pauses,
              (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(0), std::chrono::seconds(3)}));
    EXPECT_TRUE(work.Read("p.zip") == kPackage);
}

TEST_F(DownloadResume, TheQueryIsTriedAgainAfterAServerError) {
    auto server = Serve({Head("502 Bad Gateway", 0, "Retry-After: 1\r\n"), HttpReply("200 OK", "X:p.zip:v2")});
    // The reply names the file before the version, while the pair holds the version first.
    EXPECT_EQ(QueryVersion(host, "app.exe"), (std::pair<std::string, std::string>{"v2", "p.zip"}));
    EXPECT_EQ(server->Requests().size(), 2u);
    EXPECT_EQ(host.pauses, std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)});
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(DownloadResume, AServerThatIsDownCostsTheRetriesOnly) {
    ClosedPort closed;
    host.job.serverHost = closed.hostPort();
    EXPECT_EQ(QueryVersion(host, "app.exe"), (std::pair<std::string, std::string>{}));
    // Three retries mean four tries with a pause between each two, and the error is reported once,
    // not for each try.
    EXPECT_EQ(host.pauses.size(), 3u);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find("(Cannot connect)"), std::string::npos) << host.errors[0];
}

}  // namespace
