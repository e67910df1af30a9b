/*
 * Pure text work on paths: nothing here asks the disk, so a path need not exist.
 */
#include "platform/path.h"

namespace platform {

std::string FolderOf(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

bool WalkRelativePath(const std::string& path, std::vector<std::string>& steps) {
    steps.clear();
    size_t start = 0;
    while (start <= path.size()) {
        const size_t separator = path.find_first_of("\\/", start);
        const size_t end = separator == std::string::npos ? path.size() : separator;
        const std::string step = path.substr(start, end - start);
        if (step == "..") {
            if (steps.empty()) return false;
            steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        // For the last step end is path.size(), so start passes it and the loop ends. "a/" gives a
        // and then an empty step, which is dropped; an empty path gives true with no steps.
        start = end + 1;
    }
    return true;
}

}  // namespace platform
