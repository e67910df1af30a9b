#pragma once
// An install that is all or nothing: the unpacked tree over the program
// folder, with a journal and the old files' backups in the work folder, so
// that a failure, a crash or a power cut leaves, after the next start,
// exactly the old tree or exactly the new one.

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

// installed is called after each file; pause: the 1 ms after each file;
// reason, when given, says why an install did not happen.
InstallResult InstallTree(IInstallFileOps& ops, const InstallPaths& paths,
                          const std::function<void()>& installed = {}, bool pause = true,
                          std::string* reason = nullptr);

enum class RecoveryResult {
    Nothing,     // no journal
    RolledBack,  // an uncommitted journal: the old tree is back
    Finished,    // a committed journal: its backups are gone
    Failed,      // the journal could not be read or carried out; it stays
};

// What an install left in workFolder, carried out; done at start-up.
RecoveryResult RecoverInstall(IInstallFileOps& ops, const std::string& appFolder,
                              const std::string& workFolder);
