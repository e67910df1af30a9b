#pragma once
// What the network tests ask of the system they run on, where the systems
// differ: one file per system (net_system_posix.cpp, net_system_win32.cpp).

#include <string>

// True under Wine, whose WinINet cannot show some failures that the real
// one reports; the tests that need them say so when they skip.
bool UnderWine();

// Why a test of a chunked body cut short skips under Wine.
constexpr char kWineEndsChunksSilently[] =
    "Wine's WinINet ends a chunked body cut before its last chunk as if it were whole, and its API "
    "shows nothing of the chunks";

// The proxy that sessions of INTERNET_OPEN_TYPE_PRECONFIG take from the
// system's settings, for this process only: hostPort, or none again. False
// when the system would still take another: then a request of a name that
// only the proxy knows must not be sent, since it would ask the resolver.
bool UseSystemProxy(const std::string& hostPort);
void ClearSystemProxy();

// Whether this build's HTTP layer escapes "\" and the dots of "." and ".."
// segments in request targets (WinINet's does: WinINet would rewrite them).
bool LayerEscapesDotSegments();
