#include "steps/step_guard.h"

#include <exception>
#include <string>

#include "steps/exception_text.h"

namespace {

// What an exception that is no std::exception shows.
constexpr const char kUnknownException[] = "unknown exception";

// When memory is that short that even the text cannot be made, the run stops silently.
void ShowError(IStepHost& host, const std::exception* exception) noexcept {
    try {
        host.showError(exception != nullptr ? ExceptionText(*exception) : std::string(kUnknownException));
    } catch (...) {
    }
}

}  // namespace

StepOutcome RunGuarded(const StepWork& work, IStepHost& host) noexcept {
    try {
        return work(host);
    } catch (const std::exception& exception) {
        ShowError(host, &exception);
    } catch (...) {
        ShowError(host, nullptr);
    }
    return StepOutcome::Stop;
}
