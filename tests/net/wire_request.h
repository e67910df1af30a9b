#pragma once
// A request as a test server received it: its request line and its headers,
// whose order is the HTTP layer's own (WinINet puts Host last, curl first),
// each as "Name: value" without the blanks around the value, which are not
// part of it ("X-A:" for an empty one).

#include <ostream>
#include <set>
#include <string>

struct WireRequest {
    std::string line;                   // "GET /v HTTP/1.1"
    std::multiset<std::string> headers;  // "Host: 127.0.0.1:8080", ...
    bool ended = false;                  // by an empty line

    bool operator==(const WireRequest& other) const {
        return line == other.line && headers == other.headers && ended == other.ended;
    }
};

// "X-A:  1 " -> "X-A: 1"; "X-A: " -> "X-A:"
inline std::string WithoutBlanks(const std::string& line) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return line;
    const size_t first = line.find_first_not_of(" \t", colon + 1);
    if (first == std::string::npos) return line.substr(0, colon + 1);
    const size_t last = line.find_last_not_of(" \t");
    return line.substr(0, colon + 1) + " " + line.substr(first, last - first + 1);
}

inline WireRequest ParseWireRequest(const std::string& raw) {
    WireRequest request;
    size_t start = 0;
    for (bool first = true; start < raw.size(); first = false) {
        const size_t end = raw.find("\r\n", start);
        if (end == std::string::npos) break;
        const std::string line = raw.substr(start, end - start);
        start = end + 2;
        if (first) {
            request.line = line;
        } else if (line.empty()) {
            request.ended = true;
            break;
        } else {
            request.headers.insert(WithoutBlanks(line));
        }
    }
    return request;
}

// A GET of target that carries exactly headers besides Host.
inline WireRequest ExpectedGet(const std::string& target, const std::string& host,
                               std::multiset<std::string> headers) {
    headers.insert("Host: " + host);
    return {"GET " + target + " HTTP/1.1", headers, true};
}

inline void PrintTo(const WireRequest& request, std::ostream* out) {
    *out << request.line;
    for (const std::string& header : request.headers) *out << " | " << header;
    if (!request.ended) *out << " (unended)";
}
