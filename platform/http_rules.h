#pragma once
// What both transports (http_curl.cpp, http_wininet.cpp) do alike, so that
// they keep http_transport.h's rules the same way: where a request goes,
// which headers it carries, and which replies lead on. Plain logic, tested
// everywhere.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/http_transport.h"
#include "platform/http_url.h"

namespace platform {

struct HeaderLine {
    std::string name;
    std::string value;
};

// Where a request goes, read once: scheme, server and the target as sent.
struct RequestPlace {
    bool secure = false;
    std::string host;
    uint16_t port = 0;
    std::string path;  // the target, absolute: "v?q" -> "/v?q"
    std::string url;   // scheme://host:port + SafeRequestText(path)
};

// 0 and the place, or ERROR_INTERNET_INVALID_URL, or
// ERROR_INTERNET_UNRECOGNIZED_SCHEME for a scheme other than http and https.
uint32_t PlaceOf(const std::string& url, RequestPlace& place);

// "A: 1\r\n\r\nB:2\r\n" -> {A, 1}, {B, 2}: lines end in CR LF, empty lines
// add nothing, the value starts after the blanks that follow ":". False,
// with nothing taken, when a line is not a token name, ":" and a value
// without CR or LF.
bool ParseHeaderBlock(const std::string& block, std::vector<HeaderLine>& lines);

// Header names compare in any case.
bool SameHeaderName(const std::string& a, const std::string& b);

// The request's own headers, in order: the block's lines, then Range and
// If-Range; each sets its name over an earlier one. 0 or ERROR_HTTP_INVALID_HEADER.
uint32_t RequestHeaders(const HttpRequest& request, std::vector<HeaderLine>& headers);

// "bytes=5-" or "bytes=5-9".
std::string RangeValue(const ByteRange& range);

// The value of the header of that name; false without one.
bool FindHeader(const std::vector<HeaderLine>& headers, const std::string& name, std::string& value);

// A reply header's value without the blanks (spaces, tabs, CR, LF) around it.
std::string TrimmedHeaderValue(const std::string& value);

// "Name: value\r\n" of a reply -> {Name, value trimmed}; false for any other form.
bool ParseReplyHeader(const std::string& line, HeaderLine& header);

// Redirects: which statuses lead on when they carry a Location, and how many are followed.
bool IsRedirect(uint32_t status);
constexpr int kMaxRedirects = 10;

// Timing, as both layers are told it.
constexpr long kConnectTimeoutSeconds = 60;
constexpr long kStallSeconds = 60;

// The most one Read hands over.
constexpr uint32_t kMostReadSize = 64 * 1024;

// A request target in the form that WinINet sends as it is: SafeRequestText,
// then "\" and the dots of "." and ".." segments escaped, since WinINet
// would turn "\" into "/" and remove such segments, in the query as well:
// "/a/../b\c?q=/./" -> "/a/%2E%2E/b%5Cc?q=/%2E/".
std::string WinInetTarget(const std::string& target);

}  // namespace platform
