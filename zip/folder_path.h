#pragma once
// Folders along an item's path, and the length every joined path keeps to.

#include <string>

// Creates root (not its parents) when it is missing, then every folder along
// relative below it, shortest first: a/b/ -> root+a, root+a/b. A folder whose
// path is too long is left out. Failures are silent; a folder that could not
// be made shows when a file in it is created.
void EnsureFolderPath(const std::string& root, const std::string& relative);
