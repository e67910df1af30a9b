#include "steps/query_version.h"

#include <algorithm>
#include <sstream>

#include "log/log_functions.h"
#include "net/internet_error_text.h"
#include "net/send_internet.h"
#include "platform/path.h"
#include "res/window_texts.h"
#include "steps/retry_wait.h"
#include "steps/server_url.h"

namespace {

const char* const kFunction = LogFunctionName(LogFunction::QueryVersion);

// The package lands directly in the work folder, so a path counts as no name.
bool IsPlainFileName(const std::string& name) {
    return std::none_of(name.begin(), name.end(), platform::IsSeparator);
}

}  // namespace

std::pair<std::string, std::string> QueryVersion(IStepHost& host, const std::string& targetProgram) {
    std::string response;
    const std::string query = "filename=" + targetProgram + "&format=json";
    const std::string url = ServerUrl(host.Job(), "/version");
    uint32_t code = 0;
    // A failure that can pass (a 503 reply among them) is tried again; the
    // last try's reply, whatever its status, is the answer.
    for (int retries = 0;; ++retries) {
        response.clear();
        ReplyFacts facts;
        code = Send_Internet(host.Log(), url, query, response, host.Http(), &facts);
        const TryFailure failure{code, facts.status, facts.retryAfter, facts.tooLarge};
        if (!MayRetry(host, retries, failure)) break;
        if (!WaitToRetry(host, kFunction, retries + 1, failure, url + "/appinfo.php")) return {};
    }
    if (code != 0) {
        // The codes are network codes: the system has no text for them, the
        // network table has.
        host.showError(res::WindowText(res::Text::NetworkError) + InternetErrorText(code));
        return {};
    }
    return ParseVersionReply(response);
}

std::pair<std::string, std::string> ParseVersionReply(const std::string& reply) {
    // x:file:folder[:...]; nothing trimmed
    const std::vector<std::string> fields = SplitByChar(reply, ':');
    std::string packageFile = fields.size() > 1 ? fields[1] : std::string();
    const std::string packageFolder = fields.size() > 2 ? fields[2] : std::string();
    if (!IsPlainFileName(packageFile)) packageFile.clear();
    return {packageFolder, packageFile};
}

std::vector<std::string> SplitByChar(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::istringstream stream(text);
    for (std::string piece; std::getline(stream, piece, separator);) pieces.push_back(piece);
    return pieces;
}
