// The system's transport held to the contract of platform/http_transport.h,
// against real servers on 127.0.0.1: when Send returns, what it follows,
// what goes on the wire, ranges, what a reply's length says, the end of a
// body, how a stop ends every wait, kept connections and requests at once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "net_system.h"
#include "platform/http_transport.h"
#include "support/loopback_server.h"
#include "wire_request.h"

namespace {

constexpr auto kBound = std::chrono::seconds(10);  // for every wait on the other side

class Transport : public ::testing::Test {
protected:
    void SetUp() override { ClearProxyEnvironment(); }

    // A GET of url as the agent "Test", direct.
    static platform::HttpRequest Get(const std::string& url, const std::string& headers = "") {
        platform::HttpRequest request;
        request.url = url;
        request.agent = "Test";
        request.headers = headers;
        return request;
    }

    uint32_t Send(const platform::HttpRequest& request, std::unique_ptr<platform::IHttpReply>& reply,
                  const std::atomic<bool>* stop = nullptr) {
        return http->Send(request, stop, reply);
    }

    // The whole body, in pieces of at most size bytes; code: of the read that ended it.
    static std::string Body(platform::IHttpReply& reply, uint32_t& code, uint32_t size = 4096) {
        std::string body;
        std::vector<char> buffer(size);
        uint32_t count = 0;
        for (int reads = 0; reads < 1000; ++reads) {
            code = reply.Read(buffer.data(), size, count);
            if (code != 0 || count == 0) break;
            body.append(buffer.data(), count);
        }
        return body;
    }

    std::unique_ptr<platform::IHttpTransport> http = platform::NewSystemTransport();
};

// The final reply's headers are enough: the body may still be on its way,
// and interim replies are passed over. A download's file is made only then.
TEST_F(Transport, SendReturnsOnceTheFinalHeadersHaveArrived) {
    for (const std::string interim : {"", "HTTP/1.1 100 Continue\r\n\r\n"}) {
        SCOPED_TRACE(interim.empty() ? "no interim reply" : "after an interim reply");
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> bodySent{false};
        LoopbackServer server([&](TestSocket socket, const std::string&) {
            SendAll(socket, interim + "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n");
            released.wait_for(kBound);
            bodySent = true;
            SendAll(socket, "body");
        });
        std::unique_ptr<platform::IHttpReply> reply;
        const uint32_t code = Send(Get("http://" + server.hostPort() + "/p.zip"), reply);
        EXPECT_FALSE(bodySent);
        release.set_value();
        ASSERT_EQ(code, 0u);
        uint32_t end = 1;
        EXPECT_EQ(Body(*reply, end), "body");
        EXPECT_EQ(end, 0u);
    }
}

// The status of the reply the request ended at, redirects followed.
TEST_F(Transport, StatusIsThatOfTheFinalReply) {
    LoopbackServer server([](TestSocket socket, const std::string& request) {
        if (request.rfind("GET /moved ", 0) == 0) {
            SendAll(socket, "HTTP/1.1 302 Found\r\nLocation: /gone\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else {
            SendAll(socket, HttpReply(request.rfind("GET /gone ", 0) == 0 ? "404 Not Found" : "200 OK", "x"));
        }
    });
    for (const auto& [target, expected] : {std::pair<std::string, uint32_t>{"/p.zip", 200},
                                           {"/gone", 404}, {"/moved", 404}}) {
        SCOPED_TRACE(target);
        std::unique_ptr<platform::IHttpReply> reply;
        ASSERT_EQ(Send(Get("http://" + server.hostPort() + target), reply), 0u);
        EXPECT_EQ(reply->Status(), expected);
    }
}

// A request carries its headers and its range, through a redirect too; the
// reply headers read back are those of the final reply, trimmed.
TEST_F(Transport, CarriesHeadersAndRangeAndReadsTheFinalReplysHeaders) {
    LoopbackServer server([](TestSocket socket, const std::string& request) {
        if (request.rfind("GET /moved ", 0) == 0) {
            SendAll(socket, "HTTP/1.1 302 Found\r\nLocation: /p.zip\r\nETag: \"old\"\r\nContent-Length: 0\r\n"
                            "Connection: close\r\n\r\n");
        } else {
            SendAll(socket, "HTTP/1.1 206 Partial Content\r\nETag:  \"v1\" \r\nContent-Range: bytes 5-7/8\r\n"
                            "Retry-After: 3\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
        }
    });
    for (const std::string target : {"/p.zip", "/moved"}) {
        SCOPED_TRACE(target);
        platform::HttpRequest request = Get("http://" + server.hostPort() + target, "X-Kept: 1\r\n");
        request.ranged = true;
        request.range.first = 5;
        request.range.ifRange = "\"v1\"";
        std::unique_ptr<platform::IHttpReply> reply;
        ASSERT_EQ(Send(request, reply), 0u);
        EXPECT_EQ(ParseWireRequest(server.Requests().back()),
                  ExpectedGet("/p.zip", server.hostPort(),
                              {"User-Agent: Test", "X-Kept: 1", "Range: bytes=5-", "If-Range: \"v1\""}));
        EXPECT_EQ(reply->Status(), 206u);
        std::string value;
        ASSERT_TRUE(reply->Header("etag", value));
        EXPECT_EQ(value, "\"v1\"");
        ASSERT_TRUE(reply->Header("Content-Range", value));
        EXPECT_EQ(value, "bytes 5-7/8");
        ASSERT_TRUE(reply->Header("Retry-After", value));
        EXPECT_EQ(value, "3");
        EXPECT_FALSE(reply->Header("Last-Modified", value));
        uint64_t length = 0;
        ASSERT_TRUE(reply->ContentLength(length));
        EXPECT_EQ(length, 3u);
    }
}

// A server that keeps ranges by the book, for a body of 10 bytes with the
// ETag "v1": what a range asks and what comes back.
struct RangeCase {
    const char* name;
    uint64_t first, last;
    std::string ifRange;
    std::string rangeSent;  // the request's Range value
    uint32_t status;
    std::string contentRange;  // "" for none
    std::string body;
};

void PrintTo(const RangeCase& row, std::ostream* out) { *out << row.name; }

const RangeCase kRanges[] = {
    {"ToTheEnd", 4, platform::ByteRange::kToTheEnd, "", "bytes=4-", 206, "bytes 4-9/10", "456789"},
    {"Bounded", 2, 4, "\"v1\"", "bytes=2-4", 206, "bytes 2-4/10", "234"},
    {"ChangedBody", 2, 4, "\"v0\"", "bytes=2-4", 200, "", "0123456789"},
    {"BeyondTheEnd", 10, platform::ByteRange::kToTheEnd, "", "bytes=10-", 416, "bytes */10", ""},
};

class TransportRange : public Transport, public ::testing::WithParamInterface<RangeCase> {};

// "Range: bytes=a-b" -> a 206, 200 or 416 as the server sees fit.
void ServeRange(TestSocket socket, const std::string& raw) {
    const std::string whole = "0123456789";
    const WireRequest request = ParseWireRequest(raw);
    std::string range, ifRange;
    for (const std::string& header : request.headers) {
        if (header.rfind("Range: bytes=", 0) == 0) range = header.substr(13);
        if (header.rfind("If-Range: ", 0) == 0) ifRange = header.substr(10);
    }
    const std::string head = "HTTP/1.1 ";
    const std::string tail = "ETag: \"v1\"\r\nConnection: close\r\n";
    if (range.empty() || (!ifRange.empty() && ifRange != "\"v1\"")) {
        SendAll(socket, head + "200 OK\r\n" + tail + "Content-Length: 10\r\n\r\n" + whole);
        return;
    }
    const size_t dash = range.find('-');
    const size_t first = std::stoul(range.substr(0, dash));
    const size_t last = dash + 1 < range.size() ? std::stoul(range.substr(dash + 1)) : whole.size() - 1;
    if (first >= whole.size()) {
        SendAll(socket, head + "416 Range Not Satisfiable\r\n" + tail + "Content-Range: bytes */10\r\n"
                               "Content-Length: 0\r\n\r\n");
        return;
    }
    const std::string part = whole.substr(first, last - first + 1);
    SendAll(socket, head + "206 Partial Content\r\n" + tail + "Content-Range: bytes " + std::to_string(first) + "-" +
                        std::to_string(last) + "/10\r\nContent-Length: " + std::to_string(part.size()) + "\r\n\r\n" +
                        part);
}

TEST_P(TransportRange, GivesWhatTheServerSends) {
    const RangeCase& row = GetParam();
    LoopbackServer server(&ServeRange);
    platform::HttpRequest request = Get("http://" + server.hostPort() + "/p.zip");
    request.ranged = true;
    request.range = {row.first, row.last, row.ifRange};
    std::unique_ptr<platform::IHttpReply> reply;
    ASSERT_EQ(Send(request, reply), 0u);
    std::multiset<std::string> sent = {"User-Agent: Test", "Range: " + row.rangeSent};
    if (!row.ifRange.empty()) sent.insert("If-Range: " + row.ifRange);
    EXPECT_EQ(ParseWireRequest(server.Requests().at(0)), ExpectedGet("/p.zip", server.hostPort(), sent));
    EXPECT_EQ(reply->Status(), row.status);
    std::string value;
    EXPECT_EQ(reply->Header("Content-Range", value) ? value : "", row.contentRange);
    ASSERT_TRUE(reply->Header("ETag", value));
    EXPECT_EQ(value, "\"v1\"");
    uint32_t end = 1;
    EXPECT_EQ(Body(*reply, end), row.body);
    EXPECT_EQ(end, 0u);
}

INSTANTIATE_TEST_SUITE_P(Ranges, TransportRange, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Redirects lead on to http and https, relative ones against the URL they
// came from; the request they lead to carries the same headers.
TEST_F(Transport, RedirectCarriesTheHeadersOnToAnotherServer) {
    LoopbackServer target(HttpReply("200 OK", "moved"));
    LoopbackServer server([&target](TestSocket socket, const std::string& request) {
        if (request.rfind("GET /a/b ", 0) == 0) {
            SendAll(socket, "HTTP/1.1 301 Moved\r\nLocation: ../c?d\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else {
            SendAll(socket, HttpReply("307 Temporary Redirect\r\nLocation: http://" + target.hostPort() + "/e", ""));
        }
    });
    std::unique_ptr<platform::IHttpReply> reply;
    ASSERT_EQ(Send(Get("http://" + server.hostPort() + "/a/b", "X-Kept: 1\r\n"), reply), 0u);
    uint32_t end = 1;
    EXPECT_EQ(Body(*reply, end), "moved");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(ParseWireRequest(server.Requests()[1]),
              ExpectedGet("/c?d", server.hostPort(), {"User-Agent: Test", "X-Kept: 1"}));
    ASSERT_EQ(target.Requests().size(), 1u);
    EXPECT_EQ(ParseWireRequest(target.Requests()[0]),
              ExpectedGet("/e", target.hostPort(), {"User-Agent: Test", "X-Kept: 1"}));
}

// What a block of headers puts on the wire beside Host: each line sets its
// header, over the agent or an earlier line of the same name.
struct HeaderCase {
    const char* name;
    std::string block;
    std::multiset<std::string> sent;
};

void PrintTo(const HeaderCase& row, std::ostream* out) { *out << row.name; }

const HeaderCase kHeaderCases[] = {
    {"NoneAdded", "", {"User-Agent: Test"}},
    {"New", "X-A: 1\r\n", {"User-Agent: Test", "X-A: 1"}},
    {"TheAgent", "User-Agent: Other\r\n", {"User-Agent: Other"}},
    {"LaterLineWins", "X-A: 1\r\nX-A: 2\r\n", {"User-Agent: Test", "X-A: 2"}},
    {"NamesInAnyCase", "X-A: 1\r\nx-a: 2\r\n", {"User-Agent: Test", "X-A: 2"}},
    {"EmptyValue", "X-A:\r\n", {"User-Agent: Test", "X-A:"}},
    {"EmptyLinesAddNothing", "X-A: 1\r\n\r\n\r\n", {"User-Agent: Test", "X-A: 1"}},
    {"RequestHeaderBlock",
     "Accept: text*/*\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.0;* Windows NT)\r\n"
     "Content-type: application/x-www-form-urlencoded\r\n\r\n\r\n",
     {"Accept: text*/*", "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0;* Windows NT)",
      "Content-type: application/x-www-form-urlencoded"}},
};

class TransportHeaders : public Transport, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(TransportHeaders, GoOnTheWireByTheirRules) {
    LoopbackServer server(HttpReply("200 OK", ""));
    std::unique_ptr<platform::IHttpReply> reply;
    ASSERT_EQ(Send(Get("http://" + server.hostPort() + "/h", GetParam().block), reply), 0u);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(ParseWireRequest(server.Requests()[0]), ExpectedGet("/h", server.hostPort(), GetParam().sent));
}

INSTANTIATE_TEST_SUITE_P(Headers, TransportHeaders, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A block with one line that is no "Name: value" fails the request before
// anything goes on the wire.
TEST_F(Transport, BlockWithABadLineSendsNothing) {
    LoopbackServer server(HttpReply("200 OK", ""));
    for (const std::string block : {"X-A: 1\r\nNo colon\r\n", "X-A: 1\r\n: no name\r\n", "X-A: 1\nX-B: 2\r\n",
                                    "Bad name: x\r\n"}) {
        SCOPED_TRACE(block);
        std::unique_ptr<platform::IHttpReply> reply;
        EXPECT_EQ(Send(Get("http://" + server.hostPort() + "/", block), reply), platform::ERROR_HTTP_INVALID_HEADER);
        EXPECT_EQ(reply, nullptr);
    }
    EXPECT_TRUE(server.Requests().empty());
}

// The body's length as the headers announce it; none for chunks or a body
// that ends with the connection.
TEST_F(Transport, ContentLengthIsWhatTheHeadersAnnounce) {
    struct Case {
        const char* name;
        std::string reply;
        bool announced;
        uint64_t length;
    };
    const Case cases[] = {
        {"Length", HttpReply("200 OK", "12345"), true, 5},
        {"Empty", HttpReply("404 Not Found", ""), true, 0},
        {"BeyondFourGibibytes", "HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\nConnection: close\r\n\r\nabc", true,
         5000000000u},
        {"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", false, 0},
        {"UntilTheClose", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.reply);
        std::unique_ptr<platform::IHttpReply> reply;
        ASSERT_EQ(Send(Get("http://" + server.hostPort() + "/p.zip"), reply), 0u);
        uint64_t length = 0;
        EXPECT_EQ(reply->ContentLength(length), c.announced);
        if (c.announced) {
            EXPECT_EQ(length, c.length);
        }
    }
}

// HEAD: the reply's headers, and a body that ends at once.
TEST_F(Transport, HeadGivesTheHeadersAlone) {
    LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nETag: \"v1\"\r\nConnection: close\r\n\r\n");
    platform::HttpRequest request = Get("http://" + server.hostPort() + "/p.zip");
    request.method = "HEAD";
    std::unique_ptr<platform::IHttpReply> reply;
    ASSERT_EQ(Send(request, reply), 0u);
    EXPECT_EQ(server.Requests().at(0).rfind("HEAD /p.zip HTTP/1.1\r\n", 0), 0u) << server.Requests()[0];
    uint64_t length = 0;
    ASSERT_TRUE(reply->ContentLength(length));
    EXPECT_EQ(length, 5u);
    uint32_t end = 1;
    EXPECT_EQ(Body(*reply, end), "");
    EXPECT_EQ(end, 0u);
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

class TransportBody : public Transport, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(TransportBody, IsWholeOrFails) {
    if (GetParam().underWine && UnderWine()) GTEST_SKIP() << GetParam().underWine;
    LoopbackServer server(GetParam().reply);
    std::unique_ptr<platform::IHttpReply> reply;
    ASSERT_EQ(Send(Get("http://" + server.hostPort() + "/p.zip"), reply), 0u);
    uint32_t code = 1;
    EXPECT_EQ(Body(*reply, code, 2), GetParam().body);
    EXPECT_EQ(code, GetParam().code) << "the last read";
    char buffer[2];
    uint32_t count = 1;
    EXPECT_EQ(reply->Read(buffer, sizeof buffer, count), GetParam().code) << "a read after it";
    EXPECT_EQ(count, 0u);
}

INSTANTIATE_TEST_SUITE_P(Bodies, TransportBody, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.name); });

// A connection reset in the middle of a body fails the read as a cut that a
// retry may take back, whatever the reset left of the bytes before it: here
// it comes while the read after the first bytes waits for more.
TEST_F(Transport, ResetInTheBodyFailsAsACut) {
    std::promise<void> reset;
    std::shared_future<void> resetting = reset.get_future().share();
    LoopbackServer server([&](TestSocket socket, const std::string&) {
        SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
        resetting.wait_for(kBound);
        test_socket::ResetOnClose(socket);
    });
    std::unique_ptr<platform::IHttpReply> reply;
    const uint32_t sent = Send(Get("http://" + server.hostPort() + "/p.zip"), reply);
    if (sent != 0) reset.set_value();
    ASSERT_EQ(sent, 0u);
    std::string body;
    char buffer[64];
    uint32_t count = 0, code = 0;
    // Until the first bytes, then once more with the reset on its way.
    while ((code = reply->Read(buffer, sizeof buffer, count)) == 0 && count > 0 && body.empty()) {
        body.assign(buffer, count);
        reset.set_value();
    }
    if (body.empty()) reset.set_value();
    EXPECT_TRUE(code == platform::ERROR_INTERNET_CONNECTION_RESET ||
                code == platform::ERROR_INTERNET_CONNECTION_ABORTED)
        << code;
    EXPECT_EQ(body, std::string("abc").substr(0, body.size()));
}

// URLs that Send refuses, or whose request fails before a reply.
TEST_F(Transport, SendFailures) {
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
        std::unique_ptr<platform::IHttpReply> reply;
        EXPECT_EQ(Send(Get(url), reply), code);
        EXPECT_EQ(reply, nullptr);
    }
    EXPECT_EQ(endless.Requests().size(), 11u);  // the first and ten redirects
}

// A server that answers slowly or never: the stop flag, set on another
// thread once the request waits, ends the wait for the headers and for the
// body within 100 ms (checked with room for a busy machine).
TEST_F(Transport, StopFlagEndsTheWaitAtOnce) {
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
        // The request waits: for its headers once the server has it, for
        // its body once the first piece has been read.
        std::promise<void> waiting;
        LoopbackServer server([&](TestSocket socket, const std::string&) {
            SendAll(socket, c.before);
            if (!c.headersArrive) waiting.set_value();
            released.wait_for(kBound);
        });
        std::atomic<bool> stop{false};
        std::chrono::steady_clock::time_point stoppedAt;
        std::thread stopper([&stop, &stoppedAt, waited = waiting.get_future()] {
            waited.wait_for(kBound);
            stoppedAt = std::chrono::steady_clock::now();
            stop = true;
        });
        std::unique_ptr<platform::IHttpReply> reply;
        uint32_t code = Send(Get("http://" + server.hostPort() + "/p.zip"), reply, &stop);
        EXPECT_EQ(code == 0, c.headersArrive);
        if (code == 0) {
            uint64_t length = 0;
            EXPECT_TRUE(reply->ContentLength(length));
            EXPECT_EQ(length, 1000000u);
            char buffer[16];
            uint32_t count = 0;
            ASSERT_EQ(reply->Read(buffer, sizeof buffer, count), 0u);
            EXPECT_EQ(std::string(buffer, count), "abc");
            waiting.set_value();
            code = reply->Read(buffer, sizeof buffer, count);
            EXPECT_EQ(count, 0u);
        }
        const auto returnedAt = std::chrono::steady_clock::now();
        stopper.join();
        EXPECT_EQ(code, platform::ERROR_INTERNET_OPERATION_CANCELLED);
        EXPECT_LT(returnedAt - stoppedAt, std::chrono::milliseconds(300));
        release.set_value();
    }
}

// A flag already set: nothing goes on the wire.
TEST_F(Transport, StopFlagSetBeforeSendingSendsNothing) {
    LoopbackServer server(HttpReply("200 OK", "x"));
    const std::atomic<bool> stop{true};
    std::unique_ptr<platform::IHttpReply> reply;
    EXPECT_EQ(Send(Get("http://" + server.hostPort() + "/p.zip"), reply, &stop),
              platform::ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_TRUE(server.Requests().empty());
}

// A reply that leaves its connection open: the next request to the server
// goes on that connection.
TEST_F(Transport, KeepsTheConnectionForTheNextRequest) {
    std::atomic<int> onFirst{0};  // requests that came on the first connection
    LoopbackServer server([&onFirst](TestSocket socket, const std::string&) {
        for (;;) {
            // Counted before the reply goes, which the client may check at once.
            const int count = ++onFirst;
            SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            if (count == 2) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos &&
                   test_socket::WaitReadable(socket, LoopbackServer::kConnectionSeconds * 1000)) {
                const long got = test_socket::ReceiveSome(socket, buffer, sizeof buffer);
                if (got <= 0) break;
                request.append(buffer, static_cast<size_t>(got));
            }
            if (request.find("\r\n\r\n") == std::string::npos) return;
        }
    });
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        std::unique_ptr<platform::IHttpReply> reply;
        ASSERT_EQ(Send(Get("http://" + server.hostPort() + "/p.zip"), reply), 0u);
        uint32_t end = 1;
        EXPECT_EQ(Body(*reply, end), "ok");
        EXPECT_EQ(end, 0u);
    }
    EXPECT_EQ(onFirst, 2);
    EXPECT_EQ(server.Requests().size(), 1u) << "a second connection was opened";
}

// Requests on several threads at once: each server holds its reply until
// every server has its request, so the replies come only if all the
// requests are in flight together.
TEST_F(Transport, SendsOnSeveralThreadsAtOnce) {
    constexpr int kRequests = 4;
    std::mutex mutex;
    std::condition_variable arrivedChanged;
    int arrived = 0;
    std::atomic<int> sawAll{0};
    const auto handler = [&](TestSocket socket, const std::string&) {
        std::unique_lock<std::mutex> lock(mutex);
        ++arrived;
        arrivedChanged.notify_all();
        if (arrivedChanged.wait_for(lock, kBound, [&] { return arrived == kRequests; })) ++sawAll;
        lock.unlock();
        SendAll(socket, HttpReply("200 OK", "ok"));
    };
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    for (int i = 0; i < kRequests; ++i) servers.push_back(std::make_unique<LoopbackServer>(handler));
    std::vector<std::string> bodies(kRequests);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRequests; ++i) {
        threads.emplace_back([&, i] {
            std::unique_ptr<platform::IHttpReply> reply;
            uint32_t end = 1;
            if (Send(Get("http://" + servers[i]->hostPort() + "/p.zip"), reply) == 0) bodies[i] = Body(*reply, end);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(sawAll, kRequests);
    EXPECT_EQ(bodies, std::vector<std::string>(kRequests, "ok"));
}

}  // namespace
