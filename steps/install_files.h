#pragma once
// Step 5: copy the unpacked tree over the program folder.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "steps/step_host.h"

// Goes on, also after a failed copy (shown first); stops when the unpacked
// folder or the program folder is missing, when a folder to install into is
// a link, or when a file to be replaced is still held open after a wait of
// some seconds (nothing replaced then).
StepOutcome InstallFiles(IStepHost& host);

// Copies every file below source over the same relative path below target,
// creating folders as needed; never through a symbolic link (see
// DeleteFolderTree). Calls copied after each file. False only when source
// cannot be listed or is a link.
bool CopyFolderTree(std::string source, std::string target, const std::function<void()>& copied = {});

// The files below folder, as CopyFolderTree walks them.
uint64_t CountFiles(const std::string& folder);

// The target path of every file below source, as CopyFolderTree would copy
// them over target; false when a folder below target that the copy would
// enter is a symbolic link.
bool ListTargets(const std::string& source, const std::string& target, std::vector<std::string>& targets);
