#pragma once
// The one catch boundary of the update: every step's work runs under it, and
// what escapes the window's thread is shown the same way.

#include <exception>
#include <functional>
#include <string>

#include "steps/step_host.h"

using StepWork = std::function<StepOutcome(IStepHost&)>;

// Runs work. An exception that escapes it, std::bad_alloc included, is shown
// with showError (as ShowCaught shows it) and stops the run at that step;
// nothing ever leaves this call.
StepOutcome RunGuarded(const StepWork& work, IStepHost& host) noexcept;

// Shows a caught exception with showError: its message, cut as ExceptionText
// cuts it, or "unknown exception" for one that is no std::exception. When
// memory is that short that even the text cannot be made, nothing shows.
void ShowCaught(std::exception_ptr caught, const std::function<void(const std::string&)>& showError) noexcept;
