#pragma once
// A progress bar that draws its own window text over itself, centred, in its
// dialog's font. The text stays the bar's window text, so whatever reads the
// bar by its id (a screen reader, a test) finds it. Internal to the window layer.

#include <windows.h>

namespace platform {

// Once per bar; undone when the bar is destroyed.
void DrawTextOverBar(HWND bar);

// Sets the text and redraws the bar.
void SetBarText(HWND bar, const wchar_t* text);

}  // namespace platform
