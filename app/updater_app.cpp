#include "app/updater_app.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/updater_dialog.h"
#include "platform/file_system.h"
#include "platform/window_system.h"

bool CVelmoraUpdaterApp::InitInstance(int argc, char** argv) {
    // The job's arguments are the command line as the caller gave it, read
    // before the window system takes its own options out of it.
    const std::vector<std::string> arguments(argv, argv + argc);
    if (!platform::InitWindowSystem(&argc, &argv)) {
        std::fprintf(stderr, "VelmoraUpdater: cannot open the window system\n");
        return false;
    }
    const std::unique_ptr<platform::IModalUpdateWindow> window = platform::MakeUpdateWindow();
    CVelmoraUpdaterDlg dialog(*window, arguments, platform::ExecutablePath(), log_);
    window->SetHandler(&dialog);
    window->DoModal();
    return false;
}
