#pragma once
// Drives the display from outside, as a user and a window manager would:
// xdotool for keys, clicks and window names, ImageMagick for screenshots.
// Every tool runs with a time limit: one that overruns it is killed and
// fails the test with its command line, so a busy machine never turns a
// wait into a hang.

#include <string>

constexpr int kToolSeconds = 5;  // xdotool and friends answer in milliseconds

// Runs a shell command line made of fixed words and window ids; its output,
// trimmed. Killed with its children after the limit, as a test failure.
std::string RunCommand(const std::string& command, int seconds = kToolSeconds);

// The first window of this process with exactly that name that is on the
// screen (mapped), "" if none yet. The name is the ICCCM one (WM_NAME), as
// window managers without EWMH read it. A window has its name before it is
// mapped, and only a mapped one takes the focus, keys and clicks.
std::string FindWindow(const std::string& utf8Name);

// xdotool with arguments, e.g. XdoTool("key --window 123 Escape"). Never
// "--sync": it waits without a bound, and a wait on the window's own thread
// holds back the very requests (the map, the focus) it waits for.
void XdoTool(const std::string& arguments);

// Asks for the keyboard focus for the window; true once the server reports
// it there. It never waits: a script action that needs the focus returns
// false until it has it, so the window's loop runs on meanwhile and the
// script's watchdog bounds the wait.
bool FocusWindow(const std::string& window);

// True if the server has the keyboard focus in the window now; asks for nothing.
bool HasFocus(const std::string& window);

// Saves the window's picture as a PNG in the test's working folder; true if written.
bool SaveScreenshot(const std::string& window, const std::string& fileName);

// What the window manager sends when the close box is clicked.
void SendCloseBox(const std::string& window);

// A command that runs while the window's loop goes on (a screen reader
// needs the window to answer). Its output goes to a file; it is waited for
// when done, and killed with its children once it has run for longer than
// its limit or is still running at the end.
class BackgroundCommand {
public:
    BackgroundCommand(const std::string& command, std::string outputFile, int seconds);
    ~BackgroundCommand();
    BackgroundCommand(const BackgroundCommand&) = delete;
    BackgroundCommand& operator=(const BackgroundCommand&) = delete;

    bool Done();               // true once it has exited or been killed
    int ExitCode() const { return exitCode_; }  // -1 when killed
    bool TimedOut() const { return timedOut_; }
    std::string Output() const;

private:
    int pid_ = -1;
    int exitCode_ = -1;
    bool timedOut_ = false;
    long long deadlineMs_ = 0;
    std::string outputFile_;
};
