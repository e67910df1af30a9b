#pragma once
// An install that is all or nothing: the unpacked tree over the program
// folder, with a journal and the old files' backups in the work folder, so
// that a failure, a crash or a power cut leaves, after the next start,
// exactly the old tree or exactly the new one.

#include <chrono>
#include <functional>
#include <string>

#include "steps/install_file_ops.h"

struct InstallPaths {
    std::string source;      // the unpacked tree
    std::string appFolder;   // the program folder, installed into
    std::string workFolder;  // holds the journal and the backups
};

enum class InstallResult {
    Installed,   // every file in place, the journal committed
    Refused,     // a check beforehand failed: nothing was touched
    RolledBack,  // a call failed: the old tree is back, the journal gone
    Broken,      // the roll-back failed too: the journal stays for the next start
};

// How often a wait for a held file (before the install, or in its
// roll-back) looks again whether it has been let go.
constexpr std::chrono::milliseconds kHeldPoll{200};

struct InstallOptions {
    std::function<void()> installed;  // called after each file
    bool pause = true;                // the 1 ms after each file
    // How long a roll-back waits for a file it cannot put back (a program
    // still holds it) before it leaves the journal for the next start.
    std::chrono::milliseconds heldWait{0};
};

// reason, when given, says why an install did not happen (and, when it is
// Broken, which file could not be put back).
InstallResult InstallTree(IInstallFileOps& ops, const InstallPaths& paths, const InstallOptions& options = {},
                          std::string* reason = nullptr);

enum class RecoveryResult {
    Nothing,     // no journal
    RolledBack,  // an uncommitted journal: the old tree is back
    Finished,    // a committed journal: its backups are gone
    Failed,      // the journal could not be read or carried out; it stays
};

// What an install left in workFolder, carried out; done at start-up. Then,
// with no journal left to need them, the files that earlier installs set
// aside (the program folder's list) go where they can.
RecoveryResult RecoverInstall(IInstallFileOps& ops, const std::string& appFolder,
                              const std::string& workFolder);
