#pragma once
// Step 4: unpack the downloaded package into workFolder + "\temp".

#include "steps/step_host.h"

// Always advances to step 5, unless an exception stops the sequence here.
void UnpackPackage(IStepHost& host);
