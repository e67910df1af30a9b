#pragma once
// The plain text rules of a request beside http_url.cpp's: the header lines
// that both layers take, and what WinINet must be given so that it sends
// what the caller asked for. They hold no system call, so they are tested
// everywhere.

#include <string>
#include <vector>

namespace platform {

struct HeaderLine {
    std::string name;
    std::string value;
};

// "A: 1\r\n\r\nB:2\r\n" -> {A, 1}, {B, 2}: lines end in CR LF, empty lines
// add nothing, the value starts after the blanks that follow ":". False,
// with nothing taken, when a line is not a token name, ":" and a value
// without CR or LF.
bool ParseHeaderBlock(const std::string& block, std::vector<HeaderLine>& lines);

// A reply header's value without the blanks (spaces, tabs, CR, LF) around it.
std::string TrimmedHeaderValue(const std::string& value);

// A request target in the form that WinINet sends as it is: SafeRequestText,
// then "\" and the dots of "." and ".." segments escaped, since WinINet
// would turn "\" into "/" and remove such segments, in the query as well:
// "/a/../b\c?q=/./" -> "/a/%2E%2E/b%5Cc?q=/%2E/".
std::string WinInetTarget(const std::string& target);

}  // namespace platform
