#include "zip/folder_path.h"

#include "platform/file_system.h"

namespace {

void EnsureFolderPathBelow(const std::string& root, const std::string& relative) {
    if (relative.empty()) return;
    const size_t last = relative.find_last_of("\\/");
    if (last != std::string::npos && last != 0) EnsureFolderPathBelow(root, relative.substr(0, last));
    // a/b/ names a/b a second time; the test then finds it.
    const std::string path = root + relative;
    if (path.size() <= kMaxPathLength && !platform::PathExists(path)) platform::CreateFolder(path);
}

}  // namespace

void EnsureFolderPath(const std::string& root, const std::string& relative) {
    if (!platform::PathExists(root)) platform::CreateFolder(root);
    EnsureFolderPathBelow(root, relative);
}
