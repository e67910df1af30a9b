/*
 * Turns exceptions into a shown error, so that a step's failure ends as StepOutcome::Stop and not
 * as a crash.
 */
#include "steps/step_guard.h"

#include <exception>
#include <string>

#include "steps/exception_text.h"

namespace {

// What an exception that is no std::exception shows.
constexpr const char kUnknownException[] = "unknown exception";

}  // namespace

void ShowCaught(std::exception_ptr caught, const std::function<void(const std::string&)>& showError) noexcept {
    // The outer try covers the handlers themselves: making the text or showing it can throw too,
    // and an exception leaving a noexcept function would end the program.
    try {
        try {
            std::rethrow_exception(caught);
        } catch (const std::exception& exception) {
            showError(ExceptionText(exception));
        } catch (...) {
            showError(kUnknownException);
        }
    } catch (...) {
    }
}

StepOutcome RunGuarded(const StepWork& work, IStepHost& host) noexcept {
    try {
        return work(host);
    } catch (...) {
        ShowCaught(std::current_exception(), [&host](const std::string& text) { host.showError(text); });
    }
    return StepOutcome::Stop;
}
