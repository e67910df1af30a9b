#pragma once
// The one HTTP request whose reply is read into memory: a GET to the update
// server, its reply percent-decoded.

#include <cstdint>
#include <string>

#include "log/logger.h"
#include "net/http.h"

// What a reply said beside its body, for a caller that may try again.
struct ReplyFacts {
    uint32_t status = 0;     // the final reply's status; 0 when none arrived
    std::string retryAfter;  // its Retry-After header as sent; empty without one
    bool tooLarge = false;   // the 12152 of a reply beyond 1 MiB
};

// Appends "/appinfo.php" to url and sends a GET of url's path + "?" + body
// through http. Appends the decoded reply to response. Returns 0 or the
// network error code of the failed step. Only a whole reply of at most 1 MiB
// is taken: one cut short fails with the transport's code (12030 for a connection
// closed early), a longer one with 12152; response then stays as it was and
// no reply is logged. The request, its body and the reply are logged to log.
// An exception goes on to the caller's boundary, the reply let go.
// facts, when given, learns the status and Retry-After of the reply.
uint32_t Send_Internet(ILog& log, std::string url, std::string body, std::string& response,
                       platform::IHttpTransport& http = platform::SystemTransport(),
                       ReplyFacts* facts = nullptr);
