#include "steps/relaunch.h"

#include "platform/process.h"

StepOutcome LaunchTargetAndClose(IStepHost& host) {
    // Started or not, the updater's work is done; it does not wait.
    platform::OpenWithShell(host.Job().appFolder + "\\" + host.Job().targetProgram);
    return StepOutcome::Close;
}
