// The tests' sockets on POSIX.

#include "support/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace test_socket {

namespace {

int Fd(TestSocket socket) { return static_cast<int>(socket); }

}  // namespace

TestSocket OpenLoopback(bool listen, uint16_t& port) {
    // Close-on-exec keeps programs that a test starts from inheriting the socket and holding its
    // port open.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kNoSocket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname comes after bind because port 0 lets the system choose, and only then is the
    // real number known.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || (listen && ::listen(fd, 16) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return kNoSocket;
    }
    // Written only on success; a failed call leaves the caller's port as it was.
    port = ntohs(address.sin_port);
    return fd;
}

long SendSome(TestSocket socket, const char* data, size_t size) {
    // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE and could end the
    // test process.
    return static_cast<long>(::send(Fd(socket), data, size, MSG_NOSIGNAL));
}

long ReceiveSome(TestSocket socket, char* buffer, size_t size) {
    return static_cast<long>(::recv(Fd(socket), buffer, size, 0));
}

bool WaitReadable(TestSocket socket, int milliseconds) {
    pollfd wait = {Fd(socket), POLLIN, 0};
    // A hang-up or socket error counts as readable too, so the next receive reports it; a timeout
    // (0) or a failed poll (-1) gives false.
    return ::poll(&wait, 1, milliseconds) > 0;
}

void BoundTransfers(TestSocket socket, int seconds) {
    const timeval bound = {seconds, 0};
    ::setsockopt(Fd(socket), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    ::setsockopt(Fd(socket), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
}

void ResetOnClose(TestSocket socket) {
    // Lingering on with a time of zero makes close drop unsent data and send a reset.
    const linger abort = {1, 0};
    ::setsockopt(Fd(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

void Close(TestSocket socket) {
    if (socket >= 0) ::close(Fd(socket));
}

// A pipe: Wake writes a byte that the wait sees beside the listener.
Waker::Waker() {
    int ends[2];
    // When pipe2 fails, both ends stay -1, which ok() reports.
    if (::pipe2(ends, O_CLOEXEC) == 0) {
        ends_[0] = ends[0];
        ends_[1] = ends[1];
    }
}

Waker::~Waker() {
    for (std::intptr_t end : ends_) {
        if (end >= 0) ::close(static_cast<int>(end));
    }
}

bool Waker::ok() const { return ends_[0] >= 0; }

void Waker::Wake() {
    // Nothing reads this byte back, so the pipe stays readable and every later AcceptUnlessWoken
    // returns at once.
    const char stop = 1;
    (void)!::write(static_cast<int>(ends_[1]), &stop, 1);
}

TestSocket AcceptUnlessWoken(TestSocket listener, Waker& waker) {
    for (;;) {
        pollfd waits[2] = {{Fd(listener), POLLIN, 0}, {static_cast<int>(waker.ends_[0]), POLLIN, 0}};
        // The waker wins over a connection that is pending at the same moment.
        if (::poll(waits, 2, -1) < 0 || waits[1].revents) return kNoSocket;
        // A client may have gone between poll and accept4; a failed accept just waits again.
        const int connection = ::accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) return connection;
    }
}

}  // namespace test_socket
