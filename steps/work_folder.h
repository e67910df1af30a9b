#pragma once
// Steps 2 and 6: recreate the work folder before the download, remove it after the install.

#include <string>

#include "steps/step_host.h"

// Goes on, unless the work folder cannot be made a real folder of its own
// (a link in its place that cannot be removed): that is shown, and it stops.
StepOutcome PrepareWorkFolder(IStepHost& host);
StepOutcome RemoveWorkFolder(IStepHost& host);   // always goes on

// Deletes a folder with everything below it; true when the folder itself is
// gone. Symbolic links are removed, never followed: a folder that is a link
// loses the link only, and a folder swapped for a link during the removal
// is never entered.
bool DeleteFolderTree(const std::string& folder);
