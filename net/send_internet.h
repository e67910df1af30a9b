#pragma once
// The one HTTP request whose reply is read into memory: a GET to the update
// server, its reply percent-decoded.

#include <cstdint>
#include <string>

#include "log/logger.h"
#include "net/http_client.h"

// Appends "/appinfo.php" to url and sends a GET of url's path + "?" + body
// through http. Appends the decoded reply to response. Returns 0 or the
// network error code of the failed step. Only a whole reply of at most 1 MiB
// is taken: one cut short fails with the layer's code (12030 for a connection
// closed early), a longer one with 12152; response then stays as it was and
// no reply is logged. The request, its body and the reply are logged to log.
// An exception goes on to the caller's boundary, the handles released.
uint32_t Send_Internet(ILog& log, std::string url, std::string body, std::string& response,
                       IHttpClient& http = SystemHttpClient());
