#pragma once
// Step 4: unpack the downloaded package into workFolder + "\temp".

#include <string>

#include "steps/step_host.h"

// Always advances to step 5, unless an exception stops the sequence here.
// A package that does not fit on the disk, or cannot be unpacked whole,
// leaves no temp folder behind.
void UnpackPackage(IStepHost& host);

// Writes the items of the archive below baseFolder, in order, up to the first
// that fails; true when the archive opened and every item was written.
bool UnpackArchive(const std::string& archivePath, const std::string& baseFolder);
