#pragma once
// Starting the updated program, as the shell's "open" verb would.

#include <string>

namespace platform {

// Starts path as the shell's "open" verb would: on Windows ShellExecute
// "open"; elsewhere directly when it is an executable file, else by
// xdg-open, in a session of its own with no standard stream tied to the
// caller. The program starts detached, in the caller's current folder, and
// is never waited for. False when nothing could be started.
bool OpenWithShell(const std::string& path);

}  // namespace platform
