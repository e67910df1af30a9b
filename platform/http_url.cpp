// URL splitting and the safe form of request targets.

#include "platform/http_url.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/decimal.h"

namespace platform {
namespace {

// Takes unsigned char because std::isalnum is undefined for negative values, which a plain char
// from 0x80 up can have.
bool IsHostChar(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_';
}

// [::1], [::ffff:127.0.0.1]: hex digits, ":" and "." in brackets, no zone.
bool IsIpv6Literal(const std::string& host) {
    // Fewer than three characters means empty brackets, "[]", or less.
    if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
    for (size_t i = 1; i + 1 < host.size(); ++i) {
        const unsigned char c = host[i];
        if (!std::isxdigit(c) && c != ':' && c != '.') return false;
    }
    return true;
}

bool ParsePort(const std::string& text, uint16_t& port) {
    uint64_t value = 0;
    // The range check runs before the cast, so no value wraps into 16 bits; port stays untouched
    // on failure.
    if (!ParseDecimal(text, 5, value) || value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// Only scheme is lowered, so name must be given in lower case: "HTTP" matches "http".
bool SchemeIs(const std::string& scheme, const char* name) {
    if (scheme.size() != std::char_traits<char>::length(name)) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(scheme[i])) != name[i]) return false;
    }
    return true;
}

bool Invalid() { return false; }

}  // namespace

bool IsValidHostName(const std::string& host) {
    if (host.empty()) return false;
    if (host.front() == '[') return IsIpv6Literal(host);
    for (unsigned char c : host) {
        if (!IsHostChar(c)) return false;
    }
    return true;
}

bool ParseUrl(const std::string& url, ParsedUrl& parsed) {
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0) return Invalid();
    const std::string scheme = url.substr(0, schemeEnd);
    const size_t hostStart = schemeEnd + 3;
    // npos is the largest size_t, so min picks whichever delimiter comes first, or npos when there
    // is neither; substr then clamps to the end of url.
    const size_t authorityEnd = std::min(url.find('/', hostStart), url.find('?', hostStart));
    const std::string authority = url.substr(hostStart, authorityEnd - hostStart);

    // h:1 -> h and 1; [::1]:1 -> [::1] and 1
    const size_t bracket = authority.rfind(']');
    size_t colon = authority.rfind(':');
    // A last colon before the bracket belongs to the address: in [::1] it is at 2 and the bracket
    // at 4, so there is no port.
    if (bracket != std::string::npos && colon < bracket) colon = std::string::npos;
    ParsedUrl result;
    // Splitting at the last colon leaves "h:1" as the host of "h:1:2", which the check below
    // rejects.
    result.host = authority.substr(0, colon);
    if (!IsValidHostName(result.host)) return Invalid();

    if (SchemeIs(scheme, "http")) {
        result.scheme = UrlScheme::Http;
        result.port = 80;
    } else if (SchemeIs(scheme, "https")) {
        result.scheme = UrlScheme::Https;
        result.port = 443;
    }
    if (colon != std::string::npos && colon + 1 < authority.size() &&
        !ParsePort(authority.substr(colon + 1), result.port)) {
        return Invalid();
    }
    if (authorityEnd != std::string::npos) result.target = url.substr(authorityEnd);
    // Assigned only once everything has passed, so a failed call leaves the caller's parsed as it
    // was.
    parsed = result;
    return true;
}

std::string SafeRequestText(const std::string& text) {
    std::string safe;
    safe.reserve(text.size());
    for (unsigned char c : text) {
        if (c <= 0x20 || c == '#' || c >= 0x7F) {
            // Room for "%", two hex digits and the terminating null.
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            safe += escape;
        } else {
            safe += static_cast<char>(c);
        }
    }
    return safe;
}

}  // namespace platform
