#include "app/x_tools.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

std::string RunCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

std::string FindWindow(const std::string& utf8Name) {
    const std::string ids = RunCommand("xdotool search --all --pid " + std::to_string(getpid()) +
                                       " --name '^" + utf8Name + "$' 2>/dev/null");
    return ids.substr(0, ids.find('\n'));
}

void XdoTool(const std::string& arguments) { RunCommand("xdotool " + arguments + " 2>&1"); }

bool SaveScreenshot(const std::string& window, const std::string& fileName) {
    RunCommand("import -window " + window + " " + fileName + " 2>&1");
    struct stat saved;
    return stat(fileName.c_str(), &saved) == 0 && saved.st_size > 0;
}

void SendCloseBox(const std::string& window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    // The id must be decimal text: stoul throws on an empty string.
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(display);  // flushes
}

BackgroundCommand::BackgroundCommand(const std::string& command, std::string outputFile)
    : outputFile_(std::move(outputFile)) {
    pid_ = fork();
    if (pid_ == 0) {
        const int out = open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

BackgroundCommand::~BackgroundCommand() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

bool BackgroundCommand::Done() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return true;
}

// Reads the file anew on each call, so a running command yields what it has written so far, and a
// missing file yields "".
std::string BackgroundCommand::Output() const {
    std::ifstream in(outputFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
