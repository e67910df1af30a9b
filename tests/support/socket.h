#pragma once
// The sockets that the tests' own servers need, on 127.0.0.1 only: one file
// per system behind these calls (socket_posix.cpp, socket_win32.cpp).

#include <cstddef>
#include <cstdint>

// A socket of this system (a descriptor or a SOCKET), wide enough for both.
using TestSocket = std::intptr_t;
constexpr TestSocket kNoSocket = -1;

namespace test_socket {

// A TCP socket bound to 127.0.0.1:port (0: a free port, which port then
// names), listening when listen is set; kNoSocket when that fails.
TestSocket OpenLoopback(bool listen, uint16_t& port);

// Sends or receives what it can, as send() and recv() do: the count, or
// <= 0 once the peer has gone or the socket's time bound has passed. A peer
// that has gone never raises a signal.
long SendSome(TestSocket socket, const char* data, size_t size);
long ReceiveSome(TestSocket socket, char* buffer, size_t size);

// True when data (or the peer's end) can be read within milliseconds.
bool WaitReadable(TestSocket socket, int milliseconds);

// Every later send and receive on socket gives up after seconds.
void BoundTransfers(TestSocket socket, int seconds);

// Closing the socket then resets the connection instead of ending it.
void ResetOnClose(TestSocket socket);

void Close(TestSocket socket);

// Cuts short a wait for the next connection, from any thread.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    bool ok() const;
    void Wake();

private:
    friend TestSocket AcceptUnlessWoken(TestSocket listener, Waker& waker);
    std::intptr_t ends_[2] = {-1, -1};
};

// The next connection on listener; kNoSocket once the waker has woken (or
// when the wait fails).
TestSocket AcceptUnlessWoken(TestSocket listener, Waker& waker);

}  // namespace test_socket
