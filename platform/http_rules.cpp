// The request's place and headers, the reply's headers, and the targets that
// WinINet's canonicalisation leaves alone.

#include "platform/http_rules.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace platform {
namespace {

// Space, control characters, DEL and bytes from 0x80 up fail the range test; the listed separators
// fail the search. "X-Id" passes, "X Id" does not.
bool IsTokenChar(unsigned char c) {
    return c > 0x20 && c < 0x7F && !std::strchr("()<>@,;:\\\"/[]?={}", c);
}

// "Name: value" -> {Name, value}; false for anything else.
bool ParseHeaderLine(const std::string& line, HeaderLine& header) {
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos) return false;
    // ParseHeaderBlock splits only at the pair CR LF, so a lone CR or LF can still be inside the
    // line here. Refusing it keeps a value from starting a line of its own on the wire.
    if (line.find_first_of("\r\n") != std::string::npos) return false;
    header.name = line.substr(0, colon);
    if (!std::all_of(header.name.begin(), header.name.end(),
                     [](unsigned char c) { return IsTokenChar(c); })) {
        return false;
    }
    // Only leading blanks go: "A: 1 " gives "1 ". A value that is missing or all blanks becomes an
    // empty one, and the header still counts.
    const size_t value = line.find_first_not_of(" \t", colon + 1);
    header.value = value == std::string::npos ? std::string() : line.substr(value);
    return true;
}

// Replaces in place, so the first line's position and spelling of the name stay: {A, 1}, {B, 2}
// and then {a, 3} give {A, 3}, {B, 2}.
void SetHeader(std::vector<HeaderLine>& headers, const HeaderLine& header) {
    for (HeaderLine& existing : headers) {
        if (!SameHeaderName(existing.name, header.name)) continue;
        existing.value = header.value;
        return;
    }
    headers.push_back(header);
}

// Needs start <= end, as the subtraction is unsigned. An empty segment and "..." are both ordinary
// text.
bool IsDotSegment(const std::string& text, size_t start, size_t end) {
    const size_t length = end - start;
    return (length == 1 || length == 2) && text.compare(start, length, std::string(length, '.')) == 0;
}

}  // namespace

uint32_t PlaceOf(const std::string& url, RequestPlace& place) {
    ParsedUrl parsed;
    if (!ParseUrl(url, parsed)) return ERROR_INTERNET_INVALID_URL;
    if (parsed.scheme == UrlScheme::Other) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    place.secure = parsed.scheme == UrlScheme::Https;
    place.host = parsed.host;
    place.port = parsed.port;
    // "v/a.php" -> "/v/a.php"; "?q" -> "/?q"
    place.path = !parsed.target.empty() && parsed.target[0] == '/' ? parsed.target : "/" + parsed.target;
    // The port is written out even when it is the scheme's usual one. Only url gets the escaped
    // target; path keeps the raw one.
    place.url = std::string(place.secure ? "https://" : "http://") + place.host + ":" + std::to_string(place.port) +
                SafeRequestText(place.path);
    return 0;
}

bool ParseHeaderBlock(const std::string& block, std::vector<HeaderLine>& lines) {
    std::vector<HeaderLine> parsed;
    for (size_t start = 0; start < block.size();) {
        size_t end = block.find("\r\n", start);
        if (end == std::string::npos) end = block.size();
        const std::string line = block.substr(start, end - start);
        // A last line without CR LF also ends the loop: for "A: 1", end is 4 and start becomes 6,
        // past the size.
        start = end + 2;
        if (line.empty()) continue;
        HeaderLine header;
        if (!ParseHeaderLine(line, header)) return false;
        parsed.push_back(header);
    }
    lines = std::move(parsed);
    return true;
}

bool SameHeaderName(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string RangeValue(const ByteRange& range) {
    std::string value = "bytes=" + std::to_string(range.first) + "-";
    // last is inclusive: "bytes=5-9" asks for five bytes.
    if (range.last != ByteRange::kToTheEnd) value += std::to_string(range.last);
    return value;
}

uint32_t RequestHeaders(const HttpRequest& request, std::vector<HeaderLine>& headers) {
    std::vector<HeaderLine> lines;
    if (!ParseHeaderBlock(request.headers, lines)) return ERROR_HTTP_INVALID_HEADER;
    // These lines come after the block's, so SetHeader lets them win: a "Range" in the block is
    // overwritten, not sent twice. Without ranged, ifRange is ignored.
    if (request.ranged) {
        lines.push_back({"Range", RangeValue(request.range)});
        if (!request.range.ifRange.empty()) lines.push_back({"If-Range", request.range.ifRange});
    }
    headers.clear();
    for (const HeaderLine& line : lines) SetHeader(headers, line);
    return 0;
}

// The first match wins, and value is left as it was when there is none.
bool FindHeader(const std::vector<HeaderLine>& headers, const std::string& name, std::string& value) {
    for (const HeaderLine& header : headers) {
        if (!SameHeaderName(header.name, name)) continue;
        value = header.value;
        return true;
    }
    return false;
}

std::string TrimmedHeaderValue(const std::string& value) {
    const char* blanks = " \t\r\n";
    const size_t first = value.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    // " a b\r\n" has first 1 and last 3, so three characters are kept.
    return value.substr(first, value.find_last_not_of(blanks) - first + 1);
}

// Looser than ParseHeaderLine: the name is not checked for token characters. "HTTP/1.1 200 OK" and
// the empty line that ends the headers have no colon and give false.
bool ParseReplyHeader(const std::string& line, HeaderLine& header) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    header = {line.substr(0, colon), TrimmedHeaderValue(line.substr(colon + 1))};
    return true;
}

// 304 is left out: it answers a conditional request and leads nowhere.
bool IsRedirect(uint32_t status) {
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string WinInetTarget(const std::string& target) {
    const std::string safe = SafeRequestText(target);
    std::string guarded;
    guarded.reserve(safe.size());
    size_t segment = 0;  // where the current segment starts
    // Runs one step past the last character so that a final segment without a separator is written
    // too: "/a/.." has boundaries at 0, 2 and 5, and the last one turns ".." into "%2E%2E".
    for (size_t i = 0; i <= safe.size(); ++i) {
        const bool boundary = i == safe.size() || safe[i] == '/' || safe[i] == '?';
        if (!boundary) continue;
        // Judged for the whole segment before any of it is copied, so the dot in "v1.2" stays.
        const bool dots = IsDotSegment(safe, segment, i);
        for (size_t j = segment; j < i; ++j) {
            if (dots) {
                guarded += "%2E";
            } else if (safe[j] == '\\') {
                guarded += "%5C";
            } else {
                guarded += safe[j];
            }
        }
        if (i < safe.size()) guarded += safe[i];
        segment = i + 1;
    }
    return guarded;
}

}  // namespace platform
