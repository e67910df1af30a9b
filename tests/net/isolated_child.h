#pragma once
// Runs part of a test in a forked child inside new Linux namespaces: without
// the machine's network (CLONE_NEWNET), or with mounts of its own
// (CLONE_NEWNS), so the machine itself is never touched. The child hands
// back one text through a pipe. A child still at work after its time limit
// is killed, and the run counts as not finished: a stuck case fails within
// seconds, never at CTest's time-out.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

struct IsolatedRun {
    bool permitted = false;  // false: this machine does not allow the namespaces
    bool finished = false;   // the work ran to its end
    bool timedOut = false;   // killed at the time limit (then permitted, not finished)
    std::string output;      // what the work returned
};

// prepare runs inside the namespaces before work (a mount, say); when it
// fails, the run counts as not permitted. namespaces 0: a plain child.
inline IsolatedRun RunIsolated(int namespaces, const std::function<bool()>& prepare,
                               const std::function<std::string()>& work, int seconds = 20) {
    constexpr int kNotPermitted = 77;
    IsolatedRun run;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::unshare(namespaces) != 0 || !prepare()) ::_exit(kNotPermitted);
        const std::string output = work();
        for (size_t done = 0; done < output.size();) {
            const ssize_t wrote = ::write(channel[1], output.data() + done, output.size() - done);
            if (wrote <= 0) ::_exit(1);
            done += static_cast<size_t>(wrote);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait = {channel[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) == 0) {
            run.timedOut = true;
            break;
        }
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got <= 0) break;
        run.output.append(buffer, static_cast<size_t>(got));
    }
    ::close(channel[0]);
    if (run.timedOut && child > 0) {
        // Permitted but not finished: the caller fails it rather than skips it.
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        run.permitted = true;
        return run;
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return run;
    run.permitted = !(WIFEXITED(status) && WEXITSTATUS(status) == kNotPermitted);
    run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Runs work in a child that sees a small tmpfs (size as mount takes it: "4k",
// "1m") on folder, so a full disk is a test's own; the machine's mounts stay
// as they are.
inline IsolatedRun RunOnSmallDisk(const std::string& folder, const std::string& size,
                                  const std::function<std::string()>& work) {
    const std::string options = "size=" + size;
    return RunIsolated(
        CLONE_NEWNS,
        [&folder, &options] {
            return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        },
        work);
}
