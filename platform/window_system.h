#pragma once
// The window system of this OS and its update window, for the program's
// start-up: GtkUpdateWindow on Linux, Win32UpdateWindow on Windows.

#include <memory>

#include "platform/update_window.h"

namespace platform {

// Opens the window system; false when it cannot be used (no display). It may
// take its own options out of the command line, so read the arguments before.
bool InitWindowSystem(int* argc, char*** argv);

// Dialog 102, run modally: attach the handler, run; every call but Invoke
// is on the thread that runs DoModal.
class IModalUpdateWindow : public IUpdateWindow {
public:
    virtual void SetHandler(IDialogHandler* handler) = 0;  // not owned; may be null
    // Until the window closes: 1 (IDOK) for Enter; 2 (IDCANCEL) for Esc, the
    // close box, the menu's close item or PostClose.
    virtual int DoModal() = 0;
};

// This OS's update window: GtkUpdateWindow or Win32UpdateWindow. Opens nothing yet.
std::unique_ptr<IModalUpdateWindow> MakeUpdateWindow();

}  // namespace platform
