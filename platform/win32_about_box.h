#pragma once
// The About box (dialog 100) on Win32. Internal to the window layer.

#include <windows.h>

namespace platform {

// Runs dialog 100 modally over owner (may be null) until its button, Enter,
// Esc or its close box; the owner's timers and posted calls keep running.
// The template has it all: the icon, the two lines and the default button.
int RunWin32AboutBox(HWND owner);

}  // namespace platform
