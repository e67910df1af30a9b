// The install alone, on the real file system, without the updater's window
// and its timer: a crash test kills this program at any one of its calls
// and then lets the real updater recover what it left.
//
//   install_driver install SOURCE APP WORK   exit status: the InstallResult
//   install_driver recover APP WORK          exit status: the RecoveryResult
//
// It writes nothing of its own (no output), so that every call it makes
// that changes the disk is the install's.

#include <cstring>

#include "steps/install_tree.h"

namespace {

constexpr int kUsage = 64;

int Status(InstallResult result) {
    switch (result) {
        case InstallResult::Installed: return 0;
        case InstallResult::Refused: return 10;
        case InstallResult::RolledBack: return 11;
        case InstallResult::Broken: return 12;
    }
    return 13;
}

int Status(RecoveryResult result) {
    switch (result) {
        case RecoveryResult::Nothing: return 0;
        case RecoveryResult::RolledBack: return 20;
        case RecoveryResult::Finished: return 21;
        case RecoveryResult::Failed: return 22;
    }
    return 23;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "install") == 0) {
        return Status(InstallTree(SystemInstallFileOps(), {argv[2], argv[3], argv[4]}));
    }
    if (argc == 4 && std::strcmp(argv[1], "recover") == 0) {
        return Status(RecoverInstall(SystemInstallFileOps(), argv[2], argv[3]));
    }
    return kUsage;
}
