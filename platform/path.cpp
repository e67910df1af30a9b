#include "platform/path.h"

namespace platform {

std::string FolderOf(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

}  // namespace platform
