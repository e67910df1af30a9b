#pragma once
// URLs as the transport reads them. Plain string logic, tested everywhere.

#include <cstdint>
#include <string>

namespace platform {

enum class UrlScheme { Http, Https, Other };

struct ParsedUrl {
    UrlScheme scheme = UrlScheme::Other;
    std::string host;   // without port
    uint16_t port = 0;  // as written, else 80 for http and 443 for https (0 for another scheme)
    std::string target; // the rest as written: http://h:1/v?q -> /v?q
};

// Splits scheme://host[:port][/...|?...]. False when there is no "://", no
// host, a host of other characters than letters, digits, "-", ".", "_" (or
// an [IPv6] literal), or a bad port. Any scheme parses.
bool ParseUrl(const std::string& url, ParsedUrl& parsed);

// Letters, digits, "-", "." and "_", or an [IPv6] literal.
bool IsValidHostName(const std::string& host);

// Percent-encodes the bytes a request target cannot hold: control bytes
// (CR and LF among them), space, "#", DEL and bytes from 0x80 up. Every other
// byte stays as written: "/a b?x=%41#" -> "/a%20b?x=%41%23".
std::string SafeRequestText(const std::string& text);

}  // namespace platform
