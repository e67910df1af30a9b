#pragma once
// Starting the updated program, as the shell's "open" verb would.

#include <string>

namespace platform {

// Runs path directly when it is an executable file, else hands it to
// xdg-open. The program starts detached in a session of its own, with no
// standard stream tied to the caller, in the caller's current folder; it is
// never waited for. False when nothing could be started.
bool OpenWithShell(const std::string& path);

}  // namespace platform
