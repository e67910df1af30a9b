#include "app/updater_app.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/updater_dialog.h"
#include "log/log_functions.h"
#include "platform/file_system.h"
#include "platform/folder_lock.h"
#include "platform/path.h"
#include "platform/window_system.h"

bool CVelmoraUpdaterApp::InitInstance(int argc, char** argv) {
    // The job's arguments are the command line as the caller gave it, read
    // before the window system takes its own options out of it.
    const std::vector<std::string> arguments(argv, argv + argc);
    // Two updaters in one program folder would share one work folder and
    // one journal: a second one leaves the folder to the first, at once.
    // Where no lock can be had at all, the run goes on as it always did.
    const std::string executable = platform::ExecutablePath();
    platform::FolderLock lock;
    if (!executable.empty() && lock.Take(platform::FolderOf(executable)) == platform::FolderLock::Outcome::Busy) {
        log_.write(LogFunctionName(LogFunction::InitInstance), __LINE__, LOG_INFO,
                   "another updater is working in this folder");
        return false;
    }
    if (!platform::InitWindowSystem(&argc, &argv)) {
        std::fprintf(stderr, "VelmoraUpdater: cannot open the window system\n");
        return false;
    }
    const std::unique_ptr<platform::IModalUpdateWindow> window = platform::MakeUpdateWindow();
    CVelmoraUpdaterDlg dialog(*window, arguments, executable, log_);
    window->SetHandler(&dialog);
    window->DoModal();
    return false;
}
