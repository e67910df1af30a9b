// The tests' sockets on Winsock.

#include "support/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace test_socket {

namespace {

SOCKET Handle(TestSocket socket) { return static_cast<SOCKET>(socket); }

// Winsock is started once, by the first socket a test opens, and stays up
// for the rest of the process.
bool Started() {
    // A local static is initialized once even when threads race here, and its result is kept: a
    // failed start is not tried again.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// Not inherited by programs a test starts, as SOCK_CLOEXEC does elsewhere.
SOCKET NewSocket(int type, int protocol) {
    // Winsock must be up before any socket call, so every socket of this file is made through
    // here.
    if (!Started()) return INVALID_SOCKET;
    return WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

// Shared by the TCP sockets and the waker's datagram socket. With port 0 the system chooses one,
// and getsockname reads it back; port changes only on success.
bool BindLoopback(SOCKET socket, uint16_t& port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    port = ntohs(address.sin_port);
    return true;
}

}  // namespace

TestSocket OpenLoopback(bool listen, uint16_t& port) {
    const SOCKET socket = NewSocket(SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) return kNoSocket;
    if (!BindLoopback(socket, port) || (listen && ::listen(socket, 16) != 0)) {
        ::closesocket(socket);
        return kNoSocket;
    }
    return static_cast<TestSocket>(socket);
}

long SendSome(TestSocket socket, const char* data, size_t size) {
    // Winsock takes the length as an int, so a larger size is capped rather than turning negative.
    // Of 3221225472 bytes at most 2147483647 go in one call; the caller sends the rest by the
    // returned count.
    const int chunk = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    return ::send(Handle(socket), data, chunk, 0);
}

long ReceiveSome(TestSocket socket, char* buffer, size_t size) {
    // The same cap as in SendSome; a shorter read is normal for a stream.
    const int chunk = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    return ::recv(Handle(socket), buffer, chunk, 0);
}

bool WaitReadable(TestSocket socket, int milliseconds) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Handle(socket), &readable);
    // Split because the second field holds microseconds below one million: 1500 ms becomes 1 s and
    // 500000 us.
    timeval bound = {milliseconds / 1000, (milliseconds % 1000) * 1000};
    // Winsock ignores the first argument. A timeout gives 0 and a failure -1, both false here.
    return ::select(0, &readable, nullptr, nullptr, &bound) > 0;
}

void BoundTransfers(TestSocket socket, int seconds) {
    // Winsock expects these bounds as a DWORD of milliseconds, not a timeval: 5 seconds become
    // 5000.
    const DWORD bound = static_cast<DWORD>(seconds) * 1000;
    ::setsockopt(Handle(socket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&bound), sizeof bound);
    ::setsockopt(Handle(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&bound), sizeof bound);
}

void ResetOnClose(TestSocket socket) {
    // Lingering on with zero seconds turns the close into a reset that discards unsent data.
    const linger abort = {1, 0};
    ::setsockopt(Handle(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
}

void Close(TestSocket socket) {
    if (socket != kNoSocket) ::closesocket(Handle(socket));
}

// A datagram socket on 127.0.0.1 that sends to itself: Wake's datagram makes
// it readable beside the listener, as a pipe would where select takes pipes.
Waker::Waker() {
    const SOCKET socket = NewSocket(SOCK_DGRAM, IPPROTO_UDP);
    if (socket == INVALID_SOCKET) return;
    uint16_t port = 0;
    if (!BindLoopback(socket, port)) {
        ::closesocket(socket);
        return;
    }
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_port = htons(port);
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connecting the socket to its own address lets Wake use plain send, and datagrams from other
    // senders are not delivered to it.
    if (::connect(socket, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
        ::closesocket(socket);
        return;
    }
    // Stored only once every step has worked, so ok() is false after any failure. The second end
    // stays unused at -1.
    ends_[0] = static_cast<std::intptr_t>(socket);
}

Waker::~Waker() {
    if (ends_[0] != -1) ::closesocket(static_cast<SOCKET>(ends_[0]));
}

bool Waker::ok() const { return ends_[0] != -1; }

void Waker::Wake() {
    // The datagram is never received, so the socket stays readable and later waits end at once as
    // well.
    const char stop = 1;
    ::send(static_cast<SOCKET>(ends_[0]), &stop, 1, 0);
}

TestSocket AcceptUnlessWoken(TestSocket listener, Waker& waker) {
    const SOCKET wake = static_cast<SOCKET>(waker.ends_[0]);
    for (;;) {
        // select overwrites the set with the sockets that are ready, so each round must fill it
        // anew.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(Handle(listener), &readable);
        FD_SET(wake, &readable);
        // No timeout: only a connection, the waker or an error ends this wait, and the waker is
        // checked before the listener.
        if (::select(0, &readable, nullptr, nullptr, nullptr) <= 0 || FD_ISSET(wake, &readable)) return kNoSocket;
        const SOCKET connection = ::accept(Handle(listener), nullptr, nullptr);
        // A connection that was dropped before accept leads to another wait, not to the end of the
        // server.
        if (connection != INVALID_SOCKET) return static_cast<TestSocket>(connection);
    }
}

}  // namespace test_socket
