#pragma once
// What the window tests do to the real update window as its user or the
// window system would, and what they read back of it, in words that hold on
// every OS. Each OS answers them with its own readers (gtk_window_driver.cpp
// over GTK and the X tools, win32_window_driver.cpp over USER32). Call on the
// window's thread; none of them waits: what cannot be done yet gives false,
// and the script tries again on its next tick.

#include <ostream>
#include <string>
#include <vector>

// The update window is on the screen and takes input.
bool UpdateWindowShown();
// The update window exists (made, and not yet gone), shown or not.
bool UpdateWindowOpen();
bool AboutBoxShown();

// A way of the user's to end the window's run, and the run's result.
struct Ending {
    const char* name;
    int result;
};
inline void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }
const std::vector<Ending>& UserEndings();
bool SendEnding(const Ending& ending);

// Chooses the window menu's About item, as the user does.
bool ChooseAboutItem();
// The About box's ways to be closed: its button, Enter, Escape, its close box.
const std::vector<std::string>& AboutBoxCloses();
bool CloseAboutBox(const std::string& way);
// The About box as it shows over the update window, and the update window
// once it is gone.
void ExpectAboutBoxOverTheWindow();
void ExpectWindowBackFromTheAboutBox();

// A size the user drags the window to, and the size it takes.
struct Resize {
    int width, height;
    std::string got;  // "800x500"
};
const std::vector<Resize>& UserResizes();
void ResizeUpdateWindow(int width, int height);
std::string ShownSize();
// Every control of dialog 102 at its place.
void ExpectDialog102Places();

// Returns once a tick of the timer, armed at 0 ms, is due.
void WaitUntilTickDue(unsigned timerId);

// Closes every modal window over the update window, each as its close box
// would (for a watchdog that ends a stuck run).
void CloseModalWindows();
// Why DoModal could not make the window, for the failure.
std::string WhyNoWindow();
