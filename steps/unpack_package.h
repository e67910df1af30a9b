#pragma once
// Step 4: unpack the downloaded package into workFolder + "\temp".

#include <cstdint>
#include <functional>
#include <string>

#include "steps/step_host.h"

// Always goes on: a package that does not fit on the disk, or cannot be
// unpacked whole, leaves no temp folder behind, and the install step then
// finds nothing to install.
StepOutcome UnpackPackage(IStepHost& host);

// Writes the items of the archive below baseFolder, side by side on the
// usable cores, each whatever the lookup before it gave, calling
// unpacked(done, total) as they are through; true when the archive opened
// and every item was written.
bool UnpackArchive(const std::string& archivePath, const std::string& baseFolder,
                   const std::function<void(int32_t, int32_t)>& unpacked = {});
