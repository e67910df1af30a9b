#pragma once
// Step 5: copy the unpacked tree over the program folder.

#include <string>

#include "steps/step_host.h"

// Advances to 6; stops when the unpacked folder or the program folder is missing.
void InstallFiles(IStepHost& host);

// Copies every file below source over the same relative path below target,
// creating folders as needed; never through a symbolic link (see
// DeleteFolderTree). False only when source cannot be listed or is a link.
bool CopyFolderTree(std::string source, std::string target);
