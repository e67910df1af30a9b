// The version request against a real server on 127.0.0.1: the bytes that
// arrive, the decoded reply, the log entries and the failure codes.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "net/request_headers.h"
#include "net/send_internet.h"
#include "net_system.h"
#include "support/failing_new.h"
#include "support/log_tail.h"
#include "support/loopback_server.h"
#include "support/this_process.h"
#include "wire_request.h"

namespace {

const std::string kQuery = "filename=Velmora.exe&format=json";

// The three headers of the block, and nothing of the layer's own but Host.
WireRequest ExpectedRequest(const std::string& target, const std::string& host) {
    return ExpectedGet(target, host,
                       {"Accept: text*/*", "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0;* Windows NT)",
                        "Content-type: application/x-www-form-urlencoded"});
}

std::vector<WireRequest> Received(const LoopbackServer& server) {
    std::vector<WireRequest> requests;
    for (const std::string& raw : server.Requests()) requests.push_back(ParseWireRequest(raw));
    return requests;
}

// The messages of Send_Internet's log lines, in order.
std::vector<std::string> LoggedMessages(const LogTail& log) {
    const std::string caller = "[CVelmoraUpdaterDlg::Send_Internet:";
    std::vector<std::string> messages;
    for (const std::string& line : log.Lines()) {
        const size_t at = line.find(caller);
        const size_t message = line.find("] : ", at);
        if (at != std::string::npos && message != std::string::npos) messages.push_back(line.substr(message + 4));
    }
    return messages;
}

// Each test logs into a folder of its own, so that tests running at the
// same time never mix their lines.
class SendInternet : public ::testing::Test {
protected:
    void SetUp() override { ClearProxyEnvironment(); }

    uint32_t Send(const std::string& url, const std::string& body, std::string& response) {
        return Send_Internet(log_.logger, url, body, response);
    }

    // A failed request: its code, the response as it was, no reply logged.
    void ExpectFailureLeavesTheResponse(const std::string& url, uint32_t code) {
        LogTail log(log_.logger);
        std::string response = "kept";
        EXPECT_EQ(Send(url, kQuery, response), code);
        EXPECT_EQ(response, "kept");
        EXPECT_EQ(LoggedMessages(log),
                  (std::vector<std::string>{"URL : " + url + "/appinfo.php", "POST Msg : " + kQuery}));
    }

    PrivateLog log_;
};

TEST(RequestHeaderBlock, HoldsThreeHeadersAndEndsInThreeLineBreaks) {
    const std::string block = RequestHeaderBlock();
    EXPECT_EQ(block.size(), 131u);
    EXPECT_EQ(block.substr(block.size() - 6), "\r\n\r\n\r\n");
}

TEST_F(SendInternet, SendsTheQueryLogsItAndAppendsTheReply) {
    LoopbackServer server(HttpReply("200 OK", "x:p.zip:"));
    const std::string url = "http://" + server.hostPort() + "/version";
    LogTail log(log_.logger);
    std::string response = "kept:";
    ASSERT_EQ(Send(url, kQuery, response), 0u);

    EXPECT_EQ(response, "kept:x:p.zip:");
    EXPECT_EQ(Received(server), std::vector<WireRequest>{ExpectedRequest(
                                    "/version/appinfo.php?" + kQuery, server.hostPort())});
    EXPECT_EQ(LoggedMessages(log), (std::vector<std::string>{"URL : " + url + "/appinfo.php",
                                                              "POST Msg : " + kQuery,
                                                              "response : kept:x:p.zip:"}));
}

// The target on the wire: the URL's path as written, "?", the body as given;
// only what a request line cannot hold is escaped. WinINet would rewrite
// "\" and "." and ".." segments, so its layer escapes those too.
struct TargetCase {
    const char* name;
    std::string path;
    std::string body;
    std::string target;
    std::string escapedTarget;  // where that differs
};

void PrintTo(const TargetCase& row, std::ostream* out) { *out << row.name; }

const TargetCase kTargets[] = {
    {"EmptyBody", "/version", "", "/version/appinfo.php?", ""},
    {"PathAsWritten", "/a/../v%41/version", "q", "/a/../v%41/version/appinfo.php?q",
     "/a/%2E%2E/v%41/version/appinfo.php?q"},
    {"DotSegmentsInTheQuery", "/version", "filename=/../x.exe", "/version/appinfo.php?filename=/../x.exe",
     "/version/appinfo.php?filename=/%2E%2E/x.exe"},
    {"LineBreakCannotAddAHeader", "/version", "filename=a\r\nX-Injected: 1&format=json",
     "/version/appinfo.php?filename=a%0D%0AX-Injected:%201&format=json", ""},
    {"SpaceHashAndHighBytes", "/version", "filename=My App#2\xB0\xA1.exe&format=json",
     "/version/appinfo.php?filename=My%20App%232%B0%A1.exe&format=json", ""},
    {"OtherBytesUnchanged", "/version", "a=%41&b=/?:@!$'()*+,;~\"<>\\^`{|}",
     "/version/appinfo.php?a=%41&b=/?:@!$'()*+,;~\"<>\\^`{|}",
     "/version/appinfo.php?a=%41&b=/?:@!$'()*+,;~\"<>%5C^`{|}"},
};

class SendInternetTarget : public SendInternet, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(SendInternetTarget, GoesOnTheWireAsExpected) {
    LoopbackServer server(HttpReply("200 OK", ""));
    std::string response;
    ASSERT_EQ(Send("http://" + server.hostPort() + GetParam().path, GetParam().body, response), 0u);
    const TargetCase& row = GetParam();
    const std::string& target = LayerEscapesDotSegments() && !row.escapedTarget.empty() ? row.escapedTarget : row.target;
    EXPECT_EQ(Received(server), std::vector<WireRequest>{ExpectedRequest(target, server.hostPort())});
}

INSTANTIATE_TEST_SUITE_P(Targets, SendInternetTarget, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// The reply as the response holds it: escapes decoded piece by piece, each
// piece's text ending at a zero byte, whatever the status.
struct ReplyCase {
    const char* name;
    std::string status;
    std::string body;
    std::string response;
};

void PrintTo(const ReplyCase& row, std::ostream* out) { *out << row.name; }

const ReplyCase kReplies[] = {
    {"Escapes", "200 OK", "x%3Ay%3Az:%4a%4A%41+1", "x:y:z:JJA+1"},
    {"ZeroByteEndsThePiece", "200 OK", std::string("ab\0cd", 5), "ab"},
    {"EscapedZeroEndsThePiece", "200 OK", "ab%00cd", "ab"},
    {"EscapeCutByTheEndStaysAsItIs", "200 OK", "ab%4", "ab%4"},
    {"EscapeAcrossPieces", "200 OK", std::string(4095, 'x') + "%3A" + "y", std::string(4095, 'x') + ":y"},
    {"EscapeAcrossPiecesAfterTwoBytes", "200 OK", std::string(4094, 'x') + "%3A" + "y",
     std::string(4094, 'x') + ":y"},
    {"EscapesAcrossEveryPiece", "200 OK", [] {
         std::string all;
         for (int i = 0; i < 9000; ++i) all += "%41";
         return all;
     }(), std::string(9000, 'A')},
    {"NotFoundPage", "404 Not Found", "<h1>404</h1>", "<h1>404</h1>"},
    {"ServerErrorPage", "500 Internal Server Error", "oops", "oops"},
};

class SendInternetReply : public SendInternet, public ::testing::WithParamInterface<ReplyCase> {};

// The headers go first and the body a moment later, so that the body's
// pieces start at its first byte and the 4096-byte boundaries fall where the
// cases put their escapes.
TEST_P(SendInternetReply, IsDecoded) {
    const ReplyCase& reply = GetParam();
    LoopbackServer server([&reply](TestSocket socket, const std::string&) {
        const std::string whole = HttpReply(reply.status, reply.body);
        const size_t headers = whole.size() - reply.body.size();
        SendAll(socket, whole.substr(0, headers));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SendAll(socket, reply.body);
    });
    std::string response;
    ASSERT_EQ(Send("http://" + server.hostPort() + "/version", kQuery, response), 0u);
    EXPECT_EQ(response, reply.response);
}

INSTANTIATE_TEST_SUITE_P(Replies, SendInternetReply, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendInternet, EmptyReplyLogsAnEmptyResponse) {
    LoopbackServer server(HttpReply("200 OK", ""));
    LogTail log(log_.logger);
    std::string response;
    ASSERT_EQ(Send("http://" + server.hostPort() + "/version", kQuery, response), 0u);
    EXPECT_EQ(response, "");
    ASSERT_EQ(LoggedMessages(log).size(), 3u);
    EXPECT_EQ(LoggedMessages(log).back(), "response : ");
}

// Failures before any reply: the code, the response as it was, no reply logged.
struct FailureCase {
    const char* name;
    std::string url;  // $ stands for a port where nothing listens
    uint32_t code;
};

void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

const FailureCase kFailures[] = {
    {"ClosedPort", "http://$/version", 12029},
    {"OtherScheme", "ftp://$/version", 12006},
    {"NoScheme", "$/version", 12005},
    {"HostWithSpace", "http://bad host/version", 12005},
    {"HostWithCredentials", "http://user@$/version", 12005},
    {"PortNotANumber", "http://127.0.0.1:8o/version", 12005},
};

class SendInternetFailure : public SendInternet, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SendInternetFailure, LeavesTheResponseAlone) {
    ClosedPort closed;
    std::string url = GetParam().url;
    const size_t port = url.find('$');
    if (port != std::string::npos) url.replace(port, 1, closed.hostPort());
    ExpectFailureLeavesTheResponse(url, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Failures, SendInternetFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Replies that are not whole, or too long to be a version reply: the code,
// the response as it was and no reply logged. A reply cut inside the folder
// field would otherwise name another folder.
struct PartialCase {
    const char* name;
    std::string reply;
    uint32_t code;
    const char* underWine;  // why Wine's WinINet cannot tell, or null
};

void PrintTo(const PartialCase& row, std::ostream* out) { *out << row.name; }

const PartialCase kPartials[] = {
    {"ShortOfItsLength", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nx:p.zip:v2/su", 12030, nullptr},
    {"ChunkedWithoutItsLastChunk",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nc\r\nx:p.zip:v2/s\r\n", 12030,
     kWineEndsChunksSilently},
    {"ChunkCutShort", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100\r\nx:p.zip:v2/s", 12030,
     kWineEndsChunksSilently},
    {"OneByteBeyondOneMebibyte", HttpReply("200 OK", std::string((1 << 20) + 1, 'x')), 12152, nullptr},
    {"OneByteBeyondWithoutALength",
     "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string((1 << 20) + 1, 'x'), 12152, nullptr},
};

class SendInternetPartial : public SendInternet, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(SendInternetPartial, FailsAndLogsNoReply) {
    if (GetParam().underWine && UnderWine()) GTEST_SKIP() << GetParam().underWine;
    LoopbackServer server(GetParam().reply);
    const std::string url = "http://" + server.hostPort() + "/version";
    ExpectFailureLeavesTheResponse(url, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Partials, SendInternetPartial, ::testing::ValuesIn(kPartials),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendInternet, ReplyOfOneMebibyteIsTakenWhole) {
    LoopbackServer server(HttpReply("200 OK", std::string(1 << 20, 'x')));
    std::string response;
    ASSERT_EQ(Send("http://" + server.hostPort() + "/version", kQuery, response), 0u);
    EXPECT_EQ(response.size(), 1u << 20);
}

// A server that never stops (here: 256 MiB, unless the reader goes away
// first) is cut off after 1 MiB, with the process's memory flat.
// AddressSanitizer holds freed memory back, so its builds check the code only.
TEST_F(SendInternet, EndlessReplyIsCutOffWithMemoryBounded) {
    uint64_t sent = 0;
    LoopbackServer server([&sent](TestSocket socket, const std::string&) {
        if (!SendAll(socket, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
        const std::string block(64 << 10, 'a');
        while (sent < (256ull << 20) && SendAll(socket, block)) sent += block.size();
    });
    const long before = PeakResidentKilobytes();
    std::string response = "kept";
    EXPECT_EQ(Send("http://" + server.hostPort() + "/version", kQuery, response), 12152u);
    EXPECT_EQ(response, "kept");
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(PeakResidentKilobytes() - before, 16 * 1024);
#else
    (void)before;
#endif
}

TEST_F(SendInternet, ServerThatClosesWithoutReplyGivesInvalidResponse) {
    LoopbackServer server(std::string{});
    std::string response;
    EXPECT_EQ(Send("http://" + server.hostPort() + "/version", kQuery, response), 12152u);
}

TEST_F(SendInternet, ServerThatAnswersNoHttpGivesInvalidResponse) {
    if (UnderWine()) {
        GTEST_SKIP() << "Wine's WinINet takes a reply without a status line for \"HTTP/1.0 200 OK\", and "
                        "its API shows nothing that tells the two apart";
    }
    LoopbackServer server(std::string("hello\r\n\r\n"));
    std::string response;
    EXPECT_EQ(Send("http://" + server.hostPort() + "/version", kQuery, response), 12152u);
}

TEST_F(SendInternet, ServerThatResetsTheConnectionGivesConnectionReset) {
    if (UnderWine()) {
        GTEST_SKIP() << "Wine's WinINet takes a reset before the status line for a reply of status 0, "
                        "as it does an orderly close (which gives ERROR_HTTP_INVALID_SERVER_RESPONSE)";
    }
    LoopbackServer server([](TestSocket socket, const std::string&) { test_socket::ResetOnClose(socket); });
    std::string response;
    EXPECT_EQ(Send("http://" + server.hostPort() + "/version", kQuery, response), 12031u);
}

TEST_F(SendInternet, RedirectIsFollowed) {
    LoopbackServer target(HttpReply("200 OK", "x:moved.zip:"));
    LoopbackServer server(HttpReply("302 Found\r\nLocation: http://" + target.hostPort() + "/new", "old"));
    std::string response;
    ASSERT_EQ(Send("http://" + server.hostPort() + "/version", kQuery, response), 0u);
    EXPECT_EQ(response, "x:moved.zip:");
}

TEST_F(SendInternet, RedirectToAnotherSchemeFails) {
    LoopbackServer server(HttpReply("302 Found\r\nLocation: ftp://127.0.0.1/version", ""));
    std::string response;
    EXPECT_EQ(Send("http://" + server.hostPort() + "/version", kQuery, response), 12156u);
}

TEST_F(SendInternet, EndlessRedirectsFail) {
    LoopbackServer server([&server](TestSocket socket, const std::string&) {
        SendAll(socket, HttpReply("302 Found\r\nLocation: http://" + server.hostPort() + "/again", ""));
    });
    std::string response;
    EXPECT_EQ(Send("http://" + server.hostPort() + "/version", kQuery, response), 12156u);
    EXPECT_EQ(server.Requests().size(), 11u);
}

// The system's proxy settings apply: the request goes to the proxy, which
// resolves the name, so this machine never looks it up.
TEST_F(SendInternet, UsesTheSystemsProxy) {
    LoopbackServer proxy(HttpReply("200 OK", "x:via-proxy.zip:"));
    if (!UseSystemProxy(proxy.hostPort())) {
        ClearSystemProxy();
        FAIL() << "the system's proxy settings cannot be made to name " << proxy.hostPort();
    }
    // A transport of its own: one that has gone through the proxy settings
    // before may keep what they said then.
    const std::unique_ptr<platform::IHttpTransport> transport = platform::NewSystemTransport();
    std::string response;
    const uint32_t code = Send_Internet(log_.logger, "http://update.invalid/version", kQuery, response, *transport);
    ClearSystemProxy();
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(response, "x:via-proxy.zip:");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // The port that goes without saying may be said (WinINet does).
    const std::string line = proxy.Requests()[0].substr(0, proxy.Requests()[0].find("\r\n"));
    const std::string target = "/version/appinfo.php?" + kQuery + " HTTP/1.1";
    EXPECT_TRUE(line == "GET http://update.invalid" + target || line == "GET http://update.invalid:80" + target)
        << line;
}

// An exception goes on to the step's boundary, which shows its text.
TEST_F(SendInternet, ExceptionReachesTheCallerAndLeavesTheResponse) {
    LoopbackServer server(HttpReply("200 OK", "x:p.zip:"));
    std::string url = "http://" + server.hostPort() + "/version";
    std::string body = kQuery;
    std::string response = "kept";
    bool thrown = false;
    {
        FailingAllocations outOfMemory(4096);
        try {
            Send_Internet(log_.logger, std::move(url), std::move(body), response);
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(response, "kept");
}

}  // namespace
