#pragma once
// Step 4: unpack the downloaded package into workFolder + "\temp".

#include <string>

#include "steps/step_host.h"

// Always advances to step 5, unless an exception stops the sequence here.
void UnpackPackage(IStepHost& host);

// Writes every item of the archive below baseFolder, each whatever the lookup
// before it gave, side by side on the usable cores with the outcome of a run
// in archive order; true when the archive opened and every item was written.
bool UnpackArchive(const std::string& archivePath, const std::string& baseFolder);
