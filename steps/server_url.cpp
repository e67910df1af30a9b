/*
 * Turns a server address into the job's server fields and those fields back into request URLs.
 * SetServer fills them; ServerUrl then builds from name, scheme and port, or from serverHost alone
 * when no name is set.
 */
#include "steps/server_url.h"

#include "net/http.h"

namespace {

constexpr char kHttps[] = "https";

}  // namespace

std::string ServerUrl(const UpdateJob& job, const std::string& path) {
    if (job.serverName.empty()) return "http://" + job.serverHost + path;
    const bool secure = job.serverScheme == kHttps;
    const uint16_t usual = secure ? 443 : 80;
    std::string url = (secure ? "https://" : "http://") + job.serverName;
    if (job.serverPort != 0 && job.serverPort != usual) url += ":" + std::to_string(job.serverPort);
    return url + path;
}

bool SetServer(UpdateJob& job, const std::string& address) {
    platform::ParsedUrl parsed;
    // Parsing comes before the first assignment, so a bad address leaves the job as it was.
    if (!platform::ParseUrl(address, parsed)) return false;
    const bool secure = parsed.scheme == platform::UrlScheme::Https;
    // A port that the address writes follows the host: p://h:1/x -> h:1.
    const size_t authority = address.find("://") + 3;
    const size_t portMark = authority + parsed.host.size();
    const bool written = portMark < address.size() && address[portMark] == ':' &&
                         portMark + 1 < address.size() && address[portMark + 1] != '/' &&
                         address[portMark + 1] != '?';
    job.serverUrl = address;
    job.serverScheme = secure ? kHttps : "http";
    job.serverName = parsed.host;
    job.serverPort = parsed.port != 0 ? parsed.port : 80;  // another scheme has no port of its own
    job.serverHost = written ? parsed.host + ":" + std::to_string(parsed.port) : parsed.host;
    return true;
}
