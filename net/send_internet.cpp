#include "net/send_internet.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "log/log_functions.h"
#include "log/logger.h"
#include "net/percent_decode.h"
#include "net/request_headers.h"
#include "net/transfer_floor.h"

namespace {

const char* const kFunction = LogFunctionName(LogFunction::SendInternet);
constexpr uint32_t kReadSize = 4096;
constexpr size_t kReplyLimit = 1 << 20;  // bytes as received, before decoding

void LogInfo(ILog& log, int line, const std::string& message) {
    log.write(kFunction, line, LOG_INFO, message.c_str());
}

// Where the last complete escape ends: "ab%4" -> 2, "ab%41" -> 5.
size_t CompleteEscapesEnd(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            ++i;
        } else if (i + 2 < text.size()) {
            i += 3;
        } else {
            return i;
        }
    }
    return i;
}

// Appends the decoded text up to its first zero byte (%00 ends it); false
// when such a zero cut it.
bool AppendDecoded(const std::string& text, std::string& response) {
    std::string decoded;
    PercentDecode(decoded, text);
    const size_t end = decoded.find('\0');
    response.append(decoded, 0, end);
    return end == std::string::npos;
}

// Reads the reply in pieces of at most 4096 bytes, each taken up to its first
// zero byte and decoded. An escape cut by the end of a piece is decoded with
// the start of the next, so the text is that of the reply decoded at once.
// Only a whole reply counts: a read that fails (a reply cut short of its
// length or of its last chunk) gives the transport's code, and a reply beyond
// kReplyLimit bytes is no version reply, so it is never held or logged whole;
// one that drips below the transfer floor fails as a stall would.
uint32_t ReadDecodedReply(platform::IHttpReply& reply, std::string& response, ReplyFacts& facts) {
    std::vector<char> buffer(kReadSize + 1, 0);
    std::string carried;
    uint32_t count = 0;
    size_t total = 0;
    TransferFloor floor;
    for (;;) {
        if (const uint32_t code = reply.Read(buffer.data(), kReadSize, count)) return code;
        if (count == 0) break;
        total += count;
        if (!floor.Holds(total)) return platform::ERROR_INTERNET_TIMEOUT;
        if (total > kReplyLimit) {
            facts.tooLarge = true;
            return platform::ERROR_HTTP_INVALID_SERVER_RESPONSE;
        }
        std::string text = carried + buffer.data();
        carried.clear();
        if (std::strlen(buffer.data()) == count) {
            const size_t end = CompleteEscapesEnd(text);
            carried = text.substr(end);
            text.erase(end);
        }
        if (!AppendDecoded(text, response)) carried.clear();
        std::fill(buffer.begin(), buffer.end(), 0);
    }
    if (!carried.empty()) AppendDecoded(carried, response);
    return 0;
}

}  // namespace

std::string RequestHeaderBlock() {
    std::string block = "Accept: text*/*\r\n";
    block += "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0;* Windows NT)\r\n";
    block += "Content-type: application/x-www-form-urlencoded\r\n";
    block += "\r\n\r\n";
    return block;
}

uint32_t Send_Internet(ILog& log, std::string url, std::string body, std::string& response,
                       platform::IHttpTransport& http, ReplyFacts* facts) {
    ReplyFacts learnt;
    ReplyFacts& said = facts != nullptr ? *facts : learnt;
    said = ReplyFacts();
    url += "/appinfo.php";
    LogInfo(log, __LINE__, "URL : " + url);
    LogInfo(log, __LINE__, "POST Msg : " + body);

    // The target as the URL writes it after host and port, then the body:
    // h:1/v/a.php -> /v/a.php?body
    platform::HttpRequest request;
    request.url = url + "?" + body;
    request.agent = "Request";
    request.viaProxy = true;
    request.headers = RequestHeaderBlock();
    {
        std::unique_ptr<platform::IHttpReply> reply;
        uint32_t code = http.Send(request, nullptr, reply);
        std::string text;
        if (code == 0) {
            said.status = reply->Status();
            reply->Header("Retry-After", said.retryAfter);
            code = ReadDecodedReply(*reply, text, said);
        }
        if (code != 0) return code;  // the response stays as it was
        response += text;
    }
    LogInfo(log, __LINE__, "response : " + response);
    return 0;
}
