/*
 * Runs shell command lines, each in a process group of its own and against a deadline on the
 * monotonic clock. RunCommand blocks: it drains the command's output through a pipe, then reaps
 * the shell, and the xdotool and ImageMagick helpers are built on it. BackgroundCommand starts its
 * command the same way but writes to a file and is polled through Done(), so the caller's loop can
 * run on. Whatever overruns its time ends in KillGroup. SendCloseBox alone starts no process and
 * talks to the X server over a connection of its own.
 */
#include "x_tools.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

// Last: its macros (None, Bool) break the headers above.
#include <X11/Xlib.h>

namespace {

// Monotonic, so setting the system's time moves no deadline. 2 s and 345678901 ns give 2345.
long long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// sh -c command in a process group of its own, so that a kill reaches
// whatever it started; stdout goes to outputFd when that is not -1.
pid_t StartShell(const std::string& command, int outputFd) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // The copy dup2 makes does not carry O_CLOEXEC, so stdout outlives the exec while the
        // descriptor it came from closes.
        if (outputFd >= 0) dup2(outputFd, STDOUT_FILENO);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Not exit(): the forked copy must not run the test program's exit handlers or flush its
        // buffered output a second time.
        _exit(127);
    }
    if (pid > 0) setpgid(pid, pid);  // also here: the kill may come before the child runs
    return pid;
}

// The pid must be a child not reaped yet, as its number is free for reuse afterwards. The negative
// pid signals the whole group; waitpid then collects the shell, which would otherwise stay a
// zombie.
void KillGroup(pid_t pid) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Waits for the child until the deadline; false (and killed) after it.
bool Reap(pid_t pid, long long deadlineMs) {
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (NowMs() >= deadlineMs) {
            KillGroup(pid);
            return false;
        }
        usleep(10 * 1000);
    }
    return true;
}

}  // namespace

std::string RunCommand(const std::string& command, int seconds) {
    // One deadline covers both the reading and the wait for the exit.
    const long long deadline = NowMs() + seconds * 1000LL;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for: " << command;
        return "";
    }
    const pid_t pid = StartShell(command, out[1]);
    // While this process held a write end, read would never report the end of the output.
    close(out[1]);
    std::string output;
    bool inTime = pid > 0;
    for (char buffer[256]; inTime;) {
        pollfd wait{out[0], POLLIN, 0};
        const long long left = deadline - NowMs();
        // Only the time left is waited for, so output that trickles in does not extend the limit:
        // 4.8 s into a limit of 5 s, poll gets 200 ms.
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) == 0) {
            inTime = false;
            break;
        }
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        output.append(buffer, static_cast<size_t>(got));
    }
    close(out[0]);
    if (pid > 0) {
        // The end of the output is not yet the exit, since a command can close its stdout and run
        // on.
        if (!inTime) KillGroup(pid);
        else inTime = Reap(pid, deadline);
    }
    if (!inTime) ADD_FAILURE() << "killed after " << seconds << " s: " << command;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

std::string FindWindow(const std::string& utf8Name) {
    // With --all a window must match both the pid and the name; xdotool otherwise accepts either.
    const std::string ids = RunCommand("xdotool search --all --onlyvisible --pid " +
                                       std::to_string(getpid()) + " --name '^" + utf8Name + "$' 2>/dev/null");
    // Without a newline find gives npos and the whole text stays, so "" remains "".
    return ids.substr(0, ids.find('\n'));
}

void XdoTool(const std::string& arguments) { RunCommand("xdotool " + arguments + " 2>&1"); }

bool FocusWindow(const std::string& window) {
    XdoTool("windowfocus " + window);
    return HasFocus(window);
}

bool HasFocus(const std::string& window) { return RunCommand("xdotool getwindowfocus 2>/dev/null") == window; }

bool SaveScreenshot(const std::string& window, const std::string& fileName) {
    // A picture of the whole screen takes ImageMagick a while on a busy machine.
    RunCommand("import -window " + window + " " + fileName + " 2>&1", 2 * kToolSeconds);
    struct stat saved;
    return stat(fileName.c_str(), &saved) == 0 && saved.st_size > 0;
}

void SendCloseBox(const std::string& window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    // The id is read as a decimal number and stoul throws on "", so the window must have been
    // found first.
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(display);  // flushes
}

BackgroundCommand::BackgroundCommand(const std::string& command, std::string outputFile, int seconds)
    : deadlineMs_(NowMs() + seconds * 1000LL), outputFile_(std::move(outputFile)) {
    const int out = open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The command's errors go to the same file: sh -c "command 2>&1".
    pid_ = StartShell("exec 2>&1; " + command, out);
    if (out >= 0) close(out);
}

// pid_ is positive only until Done() has reaped the child, so no finished command's number is
// signalled here.
BackgroundCommand::~BackgroundCommand() {
    if (pid_ > 0) KillGroup(pid_);
}

// Never waits for a running command. The exit is looked at before the deadline, so a command that
// ended by itself keeps its exit code even when it is polled late. One that never started is done
// at once, with exit code -1.
bool BackgroundCommand::Done() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else if (NowMs() >= deadlineMs_) {
        KillGroup(pid_);
        timedOut_ = true;
    } else {
        return false;
    }
    pid_ = -1;
    return true;
}

std::string BackgroundCommand::Output() const {
    std::ifstream in(outputFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
