#pragma once
// The window system of this OS and its update window, for the program's
// start-up: GtkUpdateWindow on Linux, Win32UpdateWindow on Windows.

#include <memory>

#include "platform/update_window.h"

namespace platform {

// Opens the window system; false when it cannot be used (no display). It may
// take its own options out of the command line, so read the arguments before.
bool InitWindowSystem(int* argc, char*** argv);

// Dialog 102, run modally. Create, attach the handler, run; every call but
// Invoke is on the thread that runs DoModal.
class ModalUpdateWindow {
public:
    ModalUpdateWindow();  // opens nothing yet
    ~ModalUpdateWindow();
    ModalUpdateWindow(const ModalUpdateWindow&) = delete;
    ModalUpdateWindow& operator=(const ModalUpdateWindow&) = delete;

    IUpdateWindow& Window();
    void SetHandler(IDialogHandler* handler);  // not owned; may be null
    // Until the window closes: 1 (IDOK) for Enter; 2 (IDCANCEL) for Esc, the
    // close box, the menu's close item or PostClose.
    int DoModal();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
