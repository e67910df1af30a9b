#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gtk_update_window.h"

namespace {

// Starts a server that writes a line to the given descriptor once it is
// ready (the display number, the bus address); returns that line.
std::string StartAndReadLine(std::vector<std::string> argv, const std::string& fdOption,
                             pid_t& pid) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return "";
    argv.push_back(fdOption + std::to_string(ready[1]));
    pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a crashed test
        fcntl(ready[1], F_SETFD, 0);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(ready[1]);
    // One bound for the whole line: a server that never gets ready fails the
    // set-up within seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string line;
    for (char c = 0; c != '\n';) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{ready[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) != 1 ||
            read(ready[0], &c, 1) != 1) {
            line.clear();
            break;
        }
        if (c != '\n') line += c;
    }
    close(ready[0]);
    return line;
}

// Asks the server to end and gives it a second to do so before killing it.
void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    bool ended = false;
    for (int round = 0; round < 100 && !ended; ++round) {
        ended = waitpid(pid, nullptr, WNOHANG) != 0;
        if (!ended) usleep(10 * 1000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// The accessibility services end once their bus is gone; wait a little for that.
void ReapOrphans() {
    for (int round = 0; round < 40; ++round) {
        pid_t pid;
        while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0) {
        }
        if (pid < 0) return;  // no children left
        usleep(50 * 1000);
    }
}

bool Unset(const char* name) {
    const char* value = getenv(name);
    return value == nullptr || *value == '\0';
}

}  // namespace

void XSession::SetUp() {
    // The services the session bus starts leave their parents; this process
    // takes them over so that it can reap them at the end.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (Unset("DISPLAY")) {
        const std::string display = StartAndReadLine(
            {"Xvfb", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-displayfd"}, "", xvfb_);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        setenv("DISPLAY", (":" + display).c_str(), 1);
    }
    if (Unset("DBUS_SESSION_BUS_ADDRESS")) {
        // The accessibility bus that the session bus starts puts its socket
        // under the runtime folder: a private one keeps it from others'.
        char folder[] = "/tmp/velmora-session-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        runtimeFolder_ = folder;
        setenv("XDG_RUNTIME_DIR", folder, 1);
        const std::string address =
            StartAndReadLine({"dbus-daemon", "--session", "--nofork"}, "--print-address=", bus_);
        ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    // A fresh system has no locale: the windows must name themselves (and the
    // tools find them by those names) under the C locale too.
    setenv("LC_ALL", "C", 1);
    static char name[] = "window_test";
    static char* args[] = {name, nullptr};
    int argc = 1;
    char** argv = args;
    ASSERT_TRUE(platform::InitWindowSystem(&argc, &argv)) << "no display";
}

void XSession::TearDown() {
    Stop(bus_);
    Stop(xvfb_);
    ReapOrphans();
    if (!runtimeFolder_.empty()) std::filesystem::remove_all(runtimeFolder_);
}
