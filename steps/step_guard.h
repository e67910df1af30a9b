#pragma once
// The one catch boundary of the update: every step's work runs under it.

#include <functional>

#include "steps/step_host.h"

using StepWork = std::function<StepOutcome(IStepHost&)>;

// Runs work. An exception that escapes it, std::bad_alloc included, is shown
// with showError (its message, cut as ExceptionText cuts it) and stops the
// run at that step; nothing ever leaves this call.
StepOutcome RunGuarded(const StepWork& work, IStepHost& host) noexcept;
