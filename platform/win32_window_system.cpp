// The window system and the update window of the Windows build.

#include <windows.h>
#include <commctrl.h>

#include "platform/win32_update_window.h"
#include "platform/window_system.h"

namespace platform {

// All classic control classes (the progress bar among them). The manifest
// in res/ makes them Common Controls 6. Windows takes no options of its own
// out of the command line.
bool InitWindowSystem(int*, char***) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    return InitCommonControlsEx(&controls) != FALSE;
}

std::unique_ptr<IModalUpdateWindow> MakeUpdateWindow() { return std::make_unique<Win32UpdateWindow>(); }

}  // namespace platform
