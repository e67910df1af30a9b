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

// What dialog 102 shows, as its user reads it (UTF-8).
struct Dialog102 {
    std::string title, heading, status, barText;
    int headingLines = 0, statusLines = 0;  // as drawn in their boxes
    double barFraction = 0;                 // the bar's position within its range
};
Dialog102 ReadDialog102();
// Its texts out of a system's reader, whose parts have these names.
template <class Shown>
Dialog102 TextsOf(const Shown& shown) {
    Dialog102 read;
    read.title = shown.title;
    read.heading = shown.heading.text;
    read.headingLines = shown.heading.lines;
    read.status = shown.status.text;
    read.statusLines = shown.status.lines;
    read.barText = shown.progressText;
    return read;
}
// The heading and the status line in their bold 12 px face, as this system
// asks for it and draws it.
void ExpectDialog102Fonts(const char* when);
// What only this system shows of the window, once it is on the screen (its
// name to the window manager, its icons).
void ExpectSystemLook();
// After the run: nothing of the window is left, its font included.
void ExpectWindowGone();
// A picture of the window in the test's folder, where this system makes one.
void SaveWindowPicture(const std::string& fileName);
// The bar's box as drawn now, pixel by pixel, row by row.
std::vector<unsigned> DrawnBar();

// Returns once a tick of the timer, armed at 0 ms, is due.
void WaitUntilTickDue(unsigned timerId);

// Closes every modal window over the update window, each as its close box
// would (for a watchdog that ends a stuck run).
void CloseModalWindows();
// Why DoModal could not make the window, for the failure.
std::string WhyNoWindow();
