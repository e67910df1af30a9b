#pragma once
// The catch boundary of the window's thread: the window system calls the
// handler and the invoked calls from its own C frames, which an exception
// must never unwind through.

#include <exception>
#include <utility>

#include "platform/update_window.h"

namespace platform {

// Runs call; what it throws goes to handler->OnUncaught (if there is a
// handler), and the result is fallback.
template <class Result, class Call>
Result CallGuarded(IDialogHandler* handler, Result fallback, Call&& call) noexcept {
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        if (handler != nullptr) handler->OnUncaught(std::current_exception());
    }
    return fallback;
}

template <class Call>
void CallGuarded(IDialogHandler* handler, Call&& call) noexcept {
    CallGuarded(handler, true, [&call] {
        std::forward<Call>(call)();
        return true;
    });
}

}  // namespace platform
