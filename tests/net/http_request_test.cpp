// The HTTP layer's request handle on its own, against a real server on
// 127.0.0.1: when Send returns, what it follows, what AddHeaders puts on
// the wire, what a reply's length says, and how a stop ends every wait.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "net_system.h"
#include "platform/http.h"
#include "support/loopback_server.h"
#include "wire_request.h"

namespace {

class HttpRequest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearProxyEnvironment();
        ASSERT_TRUE(session.Open("Test", platform::INTERNET_OPEN_TYPE_DIRECT));
    }

    platform::InternetSession session;
};

// The final reply's headers are enough: the body may still be on its way,
// and interim replies are passed over. A download's file is made only then.
TEST_F(HttpRequest, SendReturnsOnceTheFinalHeadersHaveArrived) {
    for (const std::string interim : {"", "HTTP/1.1 100 Continue\r\n\r\n"}) {
        SCOPED_TRACE(interim.empty() ? "no interim reply" : "after an interim reply");
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> bodySent{false};
        LoopbackServer server([&](TestSocket socket, const std::string&) {
            SendAll(socket, interim + "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n");
            released.wait_for(std::chrono::seconds(10));
            bodySent = true;
            SendAll(socket, "body");
        });
        platform::HttpRequest request;
        const bool opened = request.OpenUrl(session, "http://" + server.hostPort() + "/p.zip", 0);
        EXPECT_FALSE(bodySent);
        release.set_value();
        ASSERT_TRUE(opened) << platform::LastError();
        char buffer[16];
        uint32_t count = 0;
        ASSERT_TRUE(request.Read(buffer, sizeof buffer, count));
        EXPECT_EQ(std::string(buffer, count), "body");
        EXPECT_TRUE(request.Read(buffer, sizeof buffer, count));
        EXPECT_EQ(count, 0u);
    }
}

// The status of the reply the request ended at, redirects followed.
TEST_F(HttpRequest, StatusCodeIsThatOfTheFinalReply) {
    LoopbackServer server([](TestSocket socket, const std::string& request) {
        if (request.rfind("GET /moved ", 0) == 0) {
            SendAll(socket, "HTTP/1.1 302 Found\r\nLocation: /gone\r\nContent-Length: 0\r\n\r\n");
        } else {
            SendAll(socket, HttpReply(request.rfind("GET /gone ", 0) == 0 ? "404 Not Found" : "200 OK", "x"));
        }
    });
    for (const auto& [target, expected] : {std::pair<std::string, uint32_t>{"/p.zip", 200},
                                           {"/gone", 404}, {"/moved", 404}}) {
        SCOPED_TRACE(target);
        platform::HttpRequest request;
        uint32_t status = 0;
        EXPECT_FALSE(request.QueryStatusCode(status));  // nothing sent yet
        ASSERT_TRUE(request.OpenUrl(session, "http://" + server.hostPort() + target, 0));
        ASSERT_TRUE(request.QueryStatusCode(status));
        EXPECT_EQ(status, expected);
    }
}

// A URL opened with headers carries them, through a redirect too; the
// reply headers read back are those of the final reply, trimmed.
TEST_F(HttpRequest, OpenUrlCarriesHeadersAndReadsTheFinalReplysHeaders) {
    LoopbackServer server([](TestSocket socket, const std::string& request) {
        if (request.rfind("GET /moved ", 0) == 0) {
            SendAll(socket, "HTTP/1.1 302 Found\r\nLocation: /p.zip\r\nETag: \"old\"\r\nContent-Length: 0\r\n\r\n");
        } else {
            SendAll(socket, "HTTP/1.1 206 Partial Content\r\nETag:  \"v1\" \r\nContent-Range: bytes 5-7/8\r\n"
                            "Retry-After: 3\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
        }
    });
    const std::string headers = "Range: bytes=5-\r\nIf-Range: \"v1\"\r\n";
    for (const std::string target : {"/p.zip", "/moved"}) {
        SCOPED_TRACE(target);
        platform::HttpRequest request;
        std::string value;
        EXPECT_FALSE(request.QueryHeader("ETag", value));  // nothing sent yet
        ASSERT_TRUE(request.OpenUrl(session, "http://" + server.hostPort() + target, 0, headers))
            << platform::LastError();
        const std::string sent = server.Requests().back();
        EXPECT_NE(sent.find("\r\nRange: bytes=5-\r\n"), std::string::npos) << sent;
        EXPECT_NE(sent.find("\r\nIf-Range: \"v1\"\r\n"), std::string::npos) << sent;
        uint32_t status = 0;
        ASSERT_TRUE(request.QueryStatusCode(status));
        EXPECT_EQ(status, 206u);
        ASSERT_TRUE(request.QueryHeader("etag", value));
        EXPECT_EQ(value, "\"v1\"");
        ASSERT_TRUE(request.QueryHeader("Content-Range", value));
        EXPECT_EQ(value, "bytes 5-7/8");
        ASSERT_TRUE(request.QueryHeader("Retry-After", value));
        EXPECT_EQ(value, "3");
        EXPECT_FALSE(request.QueryHeader("Last-Modified", value));
        uint64_t length = 0;
        ASSERT_TRUE(request.ContentLength(length));
        EXPECT_EQ(length, 3u);
    }
}

// Redirects lead on to http and https, relative ones against the URL they
// came from; the request they lead to carries the same headers.
TEST_F(HttpRequest, RedirectCarriesTheHeadersOnToAnotherServer) {
    LoopbackServer target(HttpReply("200 OK", "moved"));
    LoopbackServer server([&target](TestSocket socket, const std::string& request) {
        if (request.rfind("GET /a/b ", 0) == 0) {
            SendAll(socket, "HTTP/1.1 301 Moved\r\nLocation: ../c?d\r\nContent-Length: 0\r\n\r\n");
        } else {
            SendAll(socket, HttpReply("307 Temporary Redirect\r\nLocation: http://" + target.hostPort() + "/e", ""));
        }
    });
    platform::InternetConnection connection;
    platform::HttpRequest request;
    ASSERT_TRUE(connection.Open(session, "127.0.0.1", server.port()));
    ASSERT_TRUE(request.Open(connection, "/a/b", 0));
    ASSERT_TRUE(request.AddHeaders("X-Kept: 1\r\n", platform::HTTP_ADDREQ_FLAG_ADD));
    ASSERT_TRUE(request.Send()) << platform::LastError();
    char buffer[16];
    uint32_t count = 0;
    ASSERT_TRUE(request.Read(buffer, sizeof buffer, count));
    EXPECT_EQ(std::string(buffer, count), "moved");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(ParseWireRequest(server.Requests()[1]),
              ExpectedGet("/c?d", server.hostPort(), {"User-Agent: Test", "X-Kept: 1"}));
    ASSERT_EQ(target.Requests().size(), 1u);
    EXPECT_EQ(ParseWireRequest(target.Requests()[0]),
              ExpectedGet("/e", target.hostPort(), {"User-Agent: Test", "X-Kept: 1"}));
}

// What one block of headers, or two in turn, puts on the wire beside Host:
// REPLACE takes a header the request carries (the session's agent counts),
// ADD one it does not carry yet, and nothing else changes the request.
struct HeaderCase {
    const char* name;
    std::vector<std::pair<std::string, uint32_t>> blocks;
    std::multiset<std::string> sent;
};

void PrintTo(const HeaderCase& row, std::ostream* out) { *out << row.name; }

constexpr uint32_t kAdd = platform::HTTP_ADDREQ_FLAG_ADD;
constexpr uint32_t kReplace = platform::HTTP_ADDREQ_FLAG_REPLACE;

const HeaderCase kHeaderCases[] = {
    {"NoneAdded", {}, {"User-Agent: Test"}},
    {"AddNew", {{"X-A: 1\r\n", kAdd}}, {"User-Agent: Test", "X-A: 1"}},
    {"AddWithReplaceNew", {{"X-A: 1\r\n", kAdd | kReplace}}, {"User-Agent: Test", "X-A: 1"}},
    {"ReplaceTheAgent", {{"User-Agent: Other\r\n", kAdd | kReplace}}, {"User-Agent: Other"}},
    {"ReplaceAgain", {{"X-A: 1\r\n", kAdd}, {"X-A: 2\r\n", kAdd | kReplace}}, {"User-Agent: Test", "X-A: 2"}},
    {"NamesInAnyCase", {{"X-A: 1\r\n", kAdd}, {"x-a: 2\r\n", kAdd}}, {"User-Agent: Test", "X-A: 1"}},
    {"ReplaceAloneAddsNothing", {{"X-A: 1\r\n", kReplace}}, {"User-Agent: Test"}},
    {"AddAloneKeepsTheFirst", {{"X-A: 1\r\n", kAdd}, {"X-A: 2\r\n", kAdd}}, {"User-Agent: Test", "X-A: 1"}},
    {"NeitherFlagAddsNothing", {{"X-A: 1\r\n", 0}}, {"User-Agent: Test"}},
    {"EmptyValue", {{"X-A: 1\r\n", kAdd}, {"X-A:\r\n", kAdd | kReplace}}, {"User-Agent: Test", "X-A:"}},
    {"EmptyLinesAddNothing", {{"X-A: 1\r\n\r\n\r\n", kAdd}}, {"User-Agent: Test", "X-A: 1"}},
    {"RequestHeaderBlock",
     {{"Accept: text*/*\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.0;* Windows NT)\r\n"
       "Content-type: application/x-www-form-urlencoded\r\n\r\n\r\n",
       kAdd | kReplace}},
     {"Accept: text*/*", "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0;* Windows NT)",
      "Content-type: application/x-www-form-urlencoded"}},
};

class HttpRequestHeaders : public HttpRequest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HttpRequestHeaders, GoOnTheWireByTheirRules) {
    LoopbackServer server(HttpReply("200 OK", ""));
    platform::InternetConnection connection;
    platform::HttpRequest request;
    ASSERT_TRUE(connection.Open(session, "127.0.0.1", server.port()));
    ASSERT_TRUE(request.Open(connection, "/h", 0));
    for (const auto& [block, modifiers] : GetParam().blocks) ASSERT_TRUE(request.AddHeaders(block, modifiers));
    ASSERT_TRUE(request.Send()) << platform::LastError();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(ParseWireRequest(server.Requests()[0]), ExpectedGet("/h", server.hostPort(), GetParam().sent));
}

INSTANTIATE_TEST_SUITE_P(Headers, HttpRequestHeaders, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A block with one line that is no "Name: value" is refused whole: none of
// its lines reaches the wire.
TEST_F(HttpRequest, BlockWithABadLineIsRefusedWhole) {
    LoopbackServer server(HttpReply("200 OK", ""));
    platform::InternetConnection connection;
    ASSERT_TRUE(connection.Open(session, "127.0.0.1", server.port()));
    for (const std::string block : {"X-A: 1\r\nNo colon\r\n", "X-A: 1\r\n: no name\r\n", "X-A: 1\nX-B: 2\r\n",
                                    "Bad name: x\r\n"}) {
        SCOPED_TRACE(block);
        platform::HttpRequest request;
        ASSERT_TRUE(request.Open(connection, "/", 0));
        EXPECT_FALSE(request.AddHeaders(block, kAdd | kReplace));
        EXPECT_EQ(platform::LastError(), platform::ERROR_HTTP_INVALID_HEADER);
        ASSERT_TRUE(request.Send());
        EXPECT_EQ(ParseWireRequest(server.Requests().back()), ExpectedGet("/", server.hostPort(), {"User-Agent: Test"}));
    }
}

// The body's length as the headers announce it; none for chunks or a body
// that ends with the connection.
TEST_F(HttpRequest, ContentLengthIsWhatTheHeadersAnnounce) {
    struct Case {
        const char* name;
        std::string reply;
        bool announced;
        uint64_t length;
    };
    const Case cases[] = {
        {"Length", HttpReply("200 OK", "12345"), true, 5},
        {"Empty", HttpReply("404 Not Found", ""), true, 0},
        {"BeyondFourGibibytes", "HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\nabc", true, 5000000000u},
        {"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", false, 0},
        {"UntilTheClose", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.reply);
        platform::HttpRequest request;
        ASSERT_TRUE(request.OpenUrl(session, "http://" + server.hostPort() + "/p.zip", 0));
        uint64_t length = 0;
        EXPECT_EQ(request.ContentLength(length), c.announced);
        if (c.announced) {
            EXPECT_EQ(length, c.length);
        }
    }
}

// A body is read whole or the last read fails: what arrived is handed over
// first, then the end that came too early gives ERROR_INTERNET_CONNECTION_ABORTED,
// and so does every read after it.
struct BodyCase {
    const char* name;
    std::string reply;
    std::string body;
    uint32_t code;  // of the read after the body; 0: it ends the body
    const char* underWine;  // why Wine's WinINet cannot tell, or null
};

void PrintTo(const BodyCase& row, std::ostream* out) { *out << row.name; }

const char kWineEndsChunksSilently[] =
    "Wine's WinINet ends a chunked body cut before its last chunk as if it were whole, and its API "
    "shows nothing of the chunks";

const BodyCase kBodies[] = {
    {"Whole", HttpReply("200 OK", "abc"), "abc", 0, nullptr},
    {"ShortOfItsLength", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "abc", 12030, nullptr},
    {"WholeChunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde",
     0, nullptr},
    {"WithoutTheLastChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", "abc", 12030,
     kWineEndsChunksSilently},
    {"ChunkCutShort", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", "abc", 12030,
     kWineEndsChunksSilently},
    {"UntilTheClose", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc", "abc", 0, nullptr},
};

class HttpRequestBody : public HttpRequest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(HttpRequestBody, IsWholeOrFails) {
    if (GetParam().underWine && UnderWine()) GTEST_SKIP() << GetParam().underWine;
    LoopbackServer server(GetParam().reply);
    platform::HttpRequest request;
    ASSERT_TRUE(request.OpenUrl(session, "http://" + server.hostPort() + "/p.zip", 0));
    std::string body;
    char buffer[2];
    uint32_t count = 0;
    bool ok = true;
    for (int reads = 0; reads < 100 && (ok = request.Read(buffer, sizeof buffer, count)) && count > 0; ++reads) {
        body.append(buffer, count);
    }
    EXPECT_EQ(body, GetParam().body);
    for (const char* read : {"the last read", "a read after it"}) {
        SCOPED_TRACE(read);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(ok, GetParam().code == 0);
        if (GetParam().code != 0) {
            EXPECT_EQ(platform::LastError(), GetParam().code);
        }
        ok = request.Read(buffer, sizeof buffer, count);
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, HttpRequestBody, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.name); });

// URLs that OpenUrl refuses, or whose request fails before a reply.
TEST_F(HttpRequest, OpenUrlFailures) {
    ClosedPort closed;
    LoopbackServer ftp(HttpReply("302 Found\r\nLocation: ftp://127.0.0.1/p.zip", ""));
    LoopbackServer endless([&endless](TestSocket socket, const std::string&) {
        SendAll(socket, HttpReply("302 Found\r\nLocation: http://" + endless.hostPort() + "/again", ""));
    });
    const std::pair<std::string, uint32_t> cases[] = {
        {"http://" + closed.hostPort() + "/p.zip", platform::ERROR_INTERNET_CANNOT_CONNECT},
        {"ftp://" + closed.hostPort() + "/p.zip", platform::ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"file:///etc/passwd", platform::ERROR_INTERNET_INVALID_URL},
        {"http://" + ftp.hostPort() + "/p.zip", platform::ERROR_HTTP_REDIRECT_FAILED},
        {"http://" + endless.hostPort() + "/p.zip", platform::ERROR_HTTP_REDIRECT_FAILED},
    };
    for (const auto& [url, code] : cases) {
        SCOPED_TRACE(url);
        platform::HttpRequest request;
        EXPECT_FALSE(request.OpenUrl(session, url, 0));
        EXPECT_EQ(platform::LastError(), code);
    }
    EXPECT_EQ(endless.Requests().size(), 11u);  // the first and ten redirects
}

// A server that answers slowly or never: the stop flag, set on another
// thread, ends the wait for the headers and for the body within 100 ms
// (checked with room for a busy machine).
TEST_F(HttpRequest, StopFlagEndsTheWaitAtOnce) {
    struct Case {
        const char* name;
        std::string before;  // what the server sends, then nothing more for 10 s
        bool headersArrive;
    };
    const Case cases[] = {
        {"waiting for the headers", "", false},
        {"waiting for the body", "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nabc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        LoopbackServer server([&](TestSocket socket, const std::string&) {
            SendAll(socket, c.before);
            released.wait_for(std::chrono::seconds(10));
        });
        std::atomic<bool> stop{false};
        platform::HttpRequest request;
        request.StopWhen(&stop);
        std::chrono::steady_clock::time_point stoppedAt;
        std::thread stopper([&stop, &stoppedAt] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stoppedAt = std::chrono::steady_clock::now();
            stop = true;
        });
        bool ok = request.OpenUrl(session, "http://" + server.hostPort() + "/p.zip", 0);
        EXPECT_EQ(ok, c.headersArrive);
        if (ok) {
            uint64_t length = 0;
            EXPECT_TRUE(request.ContentLength(length));
            EXPECT_EQ(length, 1000000u);
            char buffer[16];
            uint32_t count = 0;
            ASSERT_TRUE(request.Read(buffer, sizeof buffer, count));
            EXPECT_EQ(std::string(buffer, count), "abc");
            ok = request.Read(buffer, sizeof buffer, count);
            EXPECT_FALSE(ok);
            EXPECT_EQ(count, 0u);
        }
        const auto returnedAt = std::chrono::steady_clock::now();
        stopper.join();
        EXPECT_EQ(platform::LastError(), platform::ERROR_INTERNET_OPERATION_CANCELLED);
        EXPECT_LT(returnedAt - stoppedAt, std::chrono::milliseconds(300));
        release.set_value();
    }
}

// A flag already set: nothing goes on the wire.
TEST_F(HttpRequest, StopFlagSetBeforeSendingSendsNothing) {
    LoopbackServer server(HttpReply("200 OK", "x"));
    const std::atomic<bool> stop{true};
    platform::HttpRequest request;
    request.StopWhen(&stop);
    EXPECT_FALSE(request.OpenUrl(session, "http://" + server.hostPort() + "/p.zip", 0));
    EXPECT_EQ(platform::LastError(), platform::ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
