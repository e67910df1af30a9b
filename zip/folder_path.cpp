/*
 * Makes an item's missing folders by recursion: each call first handles the parent that FolderOf
 * gives, so a parent is tried before its child, and an empty path ends the descent.
 */
#include "zip/folder_path.h"

#include "platform/file_system.h"
#include "platform/path.h"

namespace {

void EnsureFolderPathBelow(const std::string& root, const std::string& relative) {
    if (relative.empty()) return;
    EnsureFolderPathBelow(root, platform::FolderOf(relative));
    // a/b/ names a/b a second time; the test then finds it.
    const std::string path = root + relative;
    if (platform::FitsPathLimit(path) && !platform::PathExists(path)) platform::CreateFolder(path);
}

}  // namespace

void EnsureFolderPath(const std::string& root, const std::string& relative) {
    if (!platform::PathExists(root)) platform::CreateFolder(root);
    EnsureFolderPathBelow(root, relative);
}
