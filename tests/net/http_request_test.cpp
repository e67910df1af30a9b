// The HTTP layer's request handle on its own: when Send returns, and what
// AddHeaders accepts.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/http.h"
#include "support/loopback_server.h"

namespace {

// The final reply's headers are enough: the body may still be on its way,
// and interim replies are passed over. A download's file is made only then.
TEST(HttpRequest, SendReturnsOnceTheFinalHeadersHaveArrived) {
    ClearProxyEnvironment();
    for (const std::string interim : {"", "HTTP/1.1 100 Continue\r\n\r\n"}) {
        SCOPED_TRACE(interim.empty() ? "no interim reply" : "after an interim reply");
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> bodySent{false};
        LoopbackServer server([&](int socket, const std::string&) {
            SendAll(socket, interim + "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n");
            released.wait_for(std::chrono::seconds(10));
            bodySent = true;
            SendAll(socket, "body");
        });
        platform::InternetSession session;
        ASSERT_TRUE(session.Open("Test", platform::INTERNET_OPEN_TYPE_DIRECT));
        platform::HttpRequest request;
        const bool opened = request.OpenUrl(session, "http://" + server.hostPort() + "/p.zip", 0);
        EXPECT_FALSE(bodySent);
        release.set_value();
        ASSERT_TRUE(opened);
        char buffer[16];
        uint32_t count = 0;
        ASSERT_TRUE(request.Read(buffer, sizeof buffer, count));
        EXPECT_EQ(std::string(buffer, count), "body");
        EXPECT_TRUE(request.Read(buffer, sizeof buffer, count));
        EXPECT_EQ(count, 0u);
    }
}

// The status of the reply the request ended at, redirects followed.
TEST(HttpRequest, StatusCodeIsThatOfTheFinalReply) {
    ClearProxyEnvironment();
    LoopbackServer server([](int socket, const std::string& request) {
        if (request.rfind("GET /moved ", 0) == 0) {
            SendAll(socket, "HTTP/1.1 302 Found\r\nLocation: /gone\r\nContent-Length: 0\r\n\r\n");
        } else {
            SendAll(socket, HttpReply(request.rfind("GET /gone ", 0) == 0 ? "404 Not Found" : "200 OK", "x"));
        }
    });
    platform::InternetSession session;
    ASSERT_TRUE(session.Open("Test", platform::INTERNET_OPEN_TYPE_DIRECT));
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

// A server that answers slowly or never: the stop flag, set on another
// thread, ends the wait for the headers and for the body within moments.
TEST(HttpRequest, StopFlagEndsTheWaitAtOnce) {
    ClearProxyEnvironment();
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
        LoopbackServer server([&](int socket, const std::string&) {
            SendAll(socket, c.before);
            released.wait_for(std::chrono::seconds(10));
        });
        platform::InternetSession session;
        ASSERT_TRUE(session.Open("Test", platform::INTERNET_OPEN_TYPE_DIRECT));
        std::atomic<bool> stop{false};
        platform::HttpRequest request;
        request.StopWhen(&stop);
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
        });
        const auto start = std::chrono::steady_clock::now();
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
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(platform::LastError(), platform::ERROR_INTERNET_OPERATION_CANCELLED);
        EXPECT_LT(waited, std::chrono::milliseconds(900));
        stopper.join();
        release.set_value();
    }
}

TEST(HttpRequest, HeaderLineWithoutColonIsRefused) {
    platform::InternetSession session;
    platform::InternetConnection connection;
    platform::HttpRequest request;
    ASSERT_TRUE(session.Open("Test", platform::INTERNET_OPEN_TYPE_DIRECT));
    ASSERT_TRUE(connection.Open(session, "127.0.0.1", 9));
    ASSERT_TRUE(request.Open(connection, "/", 0));
    EXPECT_FALSE(request.AddHeaders("Accept: a\r\nNo colon\r\n", platform::HTTP_ADDREQ_FLAG_ADD));
    EXPECT_EQ(platform::LastError(), platform::ERROR_HTTP_INVALID_HEADER);
}

}  // namespace
