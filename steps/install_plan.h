#pragma once
// What an install will do, found by walking the unpacked tree, and every
// check that can tell beforehand that it would fail. Nothing is written.

#include <string>
#include <vector>

#include "steps/install_file_ops.h"
#include "steps/install_journal.h"
#include "steps/install_tree.h"

struct InstallPlan {
    Journal journal;                   // each file with its action decided
    std::vector<std::string> sources;  // of journal.files, index for index
};

// False, refusal saying why, when the install would fail or cannot be told.
bool PlanInstall(IInstallFileOps& ops, const InstallPaths& paths, InstallPlan& plan, std::string& refusal);
