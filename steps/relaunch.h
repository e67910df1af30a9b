#pragma once
// Step 7: start the updated program and close the update window.

#include "steps/step_host.h"

StepOutcome LaunchTargetAndClose(IStepHost& host);  // always closes
