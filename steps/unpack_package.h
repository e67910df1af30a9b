#pragma once
// Step 4: unpack the downloaded package into workFolder + "\temp".

#include <cstdint>
#include <functional>
#include <string>

#include "steps/step_host.h"

// Always goes on: the install step works on what is there.
StepOutcome UnpackPackage(IStepHost& host);

// Writes every item of the archive below baseFolder, in order, each whatever
// the lookup before it gave, calling unpacked(done, total) after each; true
// when the archive opened and every item was written.
bool UnpackArchive(const std::string& archivePath, const std::string& baseFolder,
                   const std::function<void(int32_t, int32_t)>& unpacked = {});
