// Header lines checked before any reaches the HTTP layer, and request
// targets that WinINet's canonicalisation leaves alone.

#include "platform/http_text.h"

#include <algorithm>
#include <cstring>

#include "platform/http.h"

namespace platform {
namespace {

// Two jobs share one approach: cut the text into pieces and judge each piece whole. Header blocks
// are cut at CR LF, and one bad line refuses the whole block. Targets are first escaped, then cut
// at "/" and "?" and rebuilt segment by segment. Nothing is kept between calls.
bool IsTokenChar(unsigned char c) {
    return c > 0x20 && c < 0x7F && !std::strchr("()<>@,;:\\\"/[]?={}", c);
}

// "Name: value" -> {Name, value}; false for anything else.
bool ParseHeaderLine(const std::string& line, HeaderLine& header) {
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos) return false;
    if (line.find_first_of("\r\n") != std::string::npos) return false;
    header.name = line.substr(0, colon);
    // A blank before the colon is no token character, so "Name : x" is refused.
    if (!std::all_of(header.name.begin(), header.name.end(),
                     [](unsigned char c) { return IsTokenChar(c); })) {
        return false;
    }
    // "A:" gives an empty value; blanks at the end of a value stay.
    const size_t value = line.find_first_not_of(" \t", colon + 1);
    header.value = value == std::string::npos ? std::string() : line.substr(value);
    return true;
}

bool IsDotSegment(const std::string& text, size_t start, size_t end) {
    const size_t length = end - start;
    return (length == 1 || length == 2) && text.compare(start, length, std::string(length, '.')) == 0;
}

}  // namespace

bool ParseHeaderBlock(const std::string& block, std::vector<HeaderLine>& lines) {
    std::vector<HeaderLine> parsed;
    for (size_t start = 0; start < block.size();) {
        size_t end = block.find("\r\n", start);
        if (end == std::string::npos) end = block.size();
        const std::string line = block.substr(start, end - start);
        // After a last line without CR LF this passes the end of the block, which ends the loop.
        start = end + 2;
        if (line.empty()) continue;
        HeaderLine header;
        if (!ParseHeaderLine(line, header)) return false;
        parsed.push_back(header);
    }
    // Moved only once every line has passed, so a refusal leaves the caller's list as it was.
    lines = std::move(parsed);
    return true;
}

std::string WinInetTarget(const std::string& target) {
    const std::string safe = SafeRequestText(target);
    std::string guarded;
    guarded.reserve(safe.size());
    size_t segment = 0;  // where the current segment starts
    // The extra turn at safe.size() flushes the last segment, which no separator closes.
    for (size_t i = 0; i <= safe.size(); ++i) {
        const bool boundary = i == safe.size() || safe[i] == '/' || safe[i] == '?';
        if (!boundary) continue;
        // The whole segment decides: "..", at 3 to 5 in "/a/../b", becomes "%2E%2E", while "a.b"
        // keeps its dot.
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

std::string TrimmedHeaderValue(const std::string& value) {
    const char* blanks = " \t\r\n";
    const size_t first = value.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    // The last non-blank exists, since a first was found: " ab " gives 2 - 1 + 1 = 2 characters.
    return value.substr(first, value.find_last_not_of(blanks) - first + 1);
}

}  // namespace platform
