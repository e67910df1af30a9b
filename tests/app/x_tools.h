#pragma once
// Drives the display from outside, as a user and a window manager would:
// xdotool for keys, clicks and window names, ImageMagick for screenshots.

#include <string>

// Runs a shell command line made of fixed words and window ids; its output, trimmed.
std::string RunCommand(const std::string& command);

// The first window of this process with exactly that name, "" if none yet.
std::string FindWindow(const std::string& utf8Name);

// xdotool with arguments, e.g. XdoTool("key --window 123 Escape").
void XdoTool(const std::string& arguments);

// Saves the window's picture as a PNG in the test's working folder; true if written.
bool SaveScreenshot(const std::string& window, const std::string& fileName);

// What the window manager sends when the close box is clicked.
void SendCloseBox(const std::string& window);

// A command that runs while the window's loop goes on (a screen reader
// needs the window to answer). Its output goes to a file; it is waited for
// when done, and killed if still running at the end.
class BackgroundCommand {
public:
    BackgroundCommand(const std::string& command, std::string outputFile);
    ~BackgroundCommand();
    BackgroundCommand(const BackgroundCommand&) = delete;
    BackgroundCommand& operator=(const BackgroundCommand&) = delete;

    bool Done();               // true once it has exited
    int ExitCode() const { return exitCode_; }
    std::string Output() const;

private:
    int pid_ = -1;
    int exitCode_ = -1;
    std::string outputFile_;
};
