// The version step's reading of the server's reply, on any reply: the
// package file it names is always a plain name, never a path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "steps/query_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const auto [packageFolder, packageFile] = ParseVersionReply(reply);
    if (packageFile.find_first_of("/\\:") != std::string::npos) abort();
    if (packageFolder.find(':') != std::string::npos) abort();
    if (packageFile.size() + packageFolder.size() > reply.size()) abort();
    return 0;
}
