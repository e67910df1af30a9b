#pragma once
// Step 5: put the unpacked tree in place over the program folder.

#include <cstdint>
#include <string>
#include <vector>

#include "steps/step_host.h"

// Installs the unpacked tree whole or not at all (see install_tree.h). Goes
// on once every file is in place. Stops, shown, when the unpacked folder or
// the program folder is missing, when a file to be replaced is still held
// open after a wait of some seconds, when a check finds beforehand that the
// install cannot be done, and when a file fails in the middle: then the old
// tree is back.
StepOutcome InstallFiles(IStepHost& host);

// At start-up: what an install of an earlier run left in the work folder is
// carried out (rolled back, or finished once committed), in one log line;
// then the file a run before set aside (its own, running then) goes.
// Stops, shown, when that fails: the work folder then keeps the old files.
StepOutcome RecoverEarlierInstall(IStepHost& host);

// The files below folder, as the install walks them through ops.
uint64_t CountFiles(IInstallFileOps& ops, const std::string& folder);

// The target path of every file below source, as the install would put them
// below target; false when a folder below target that the install would
// enter is a symbolic link.
bool ListTargets(IInstallFileOps& ops, const std::string& source, const std::string& target,
                 std::vector<std::string>& targets);
