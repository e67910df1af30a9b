#pragma once
// A real HTTP server on 127.0.0.1 for tests: it records every request's raw
// bytes as received and answers each connection through the test's handler.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/environment.h"
#include "support/socket.h"

// Tests talk to 127.0.0.1 only: a proxy named by the environment would take
// the requests elsewhere.
inline void ClearProxyEnvironment() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        UnsetEnvironment(name);
    }
}

// "HTTP/1.1 404 Not Found" with Content-Length and the body; the connection closes after it.
inline std::string HttpReply(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Sends all of data; false once the peer has gone.
inline bool SendAll(TestSocket socket, const char* data, size_t size) {
    while (size > 0) {
        const long sent = test_socket::SendSome(socket, data, size);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

inline bool SendAll(TestSocket socket, const std::string& data) {
    return SendAll(socket, data.data(), data.size());
}

class LoopbackServer {
public:
    static constexpr int kConnectionSeconds = 5;

    // Called on the server's thread for each connection, after its request
    // headers have arrived; the connection closes when it returns.
    using Handler = std::function<void(TestSocket socket, const std::string& request)>;

    explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = test_socket::OpenLoopback(true, port_);
        if (listener_ == kNoSocket || !waker_.ok()) {
            port_ = 0;
            return;
        }
        thread_ = std::thread([this] { Serve(); });
    }

    // Always answers with the same bytes.
    explicit LoopbackServer(const std::string& reply)
        : LoopbackServer([reply](TestSocket socket, const std::string&) { SendAll(socket, reply); }) {}

    ~LoopbackServer() {
        if (thread_.joinable()) {
            waker_.Wake();
            thread_.join();
        }
        test_socket::Close(listener_);
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void Serve() {
        for (;;) {
            const TestSocket connection = test_socket::AcceptUnlessWoken(listener_, waker_);
            if (connection == kNoSocket) return;
            // A client that stops reading (or sending) fails the handler's next
            // send (or receive) within seconds, so the server always ends.
            test_socket::BoundTransfers(connection, kConnectionSeconds);
            const std::string request = ReadHeaders(connection);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            handler_(connection, request);
            test_socket::Close(connection);
        }
    }

    // Everything up to and including the empty line; no request carries a body.
    static std::string ReadHeaders(TestSocket connection) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            if (!test_socket::WaitReadable(connection, kConnectionSeconds * 1000)) break;
            const long got = test_socket::ReceiveSome(connection, buffer, sizeof buffer);
            if (got <= 0) break;
            request.append(buffer, static_cast<size_t>(got));
        }
        return request;
    }

    Handler handler_;
    TestSocket listener_ = kNoSocket;
    test_socket::Waker waker_;
    uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

// A port on 127.0.0.1 where nothing listens: bound, so no one else takes it,
// but never listening, so every connection is refused.
class ClosedPort {
public:
    ClosedPort() : socket_(test_socket::OpenLoopback(false, port_)) {}
    ~ClosedPort() { test_socket::Close(socket_); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    uint16_t port_ = 0;
    TestSocket socket_ = kNoSocket;
};
