#pragma once
// The update window (dialog 102) on Win32: picture, two-line heading,
// progress bar and status line, with the About box (dialog 100) behind its
// system menu. It shows what the handler tells it and decides nothing.

#include <memory>
#include <string>

#include "platform/window_system.h"

namespace platform {

// Create, attach the handler, run. Every call, the handler's included, is on
// the thread that runs DoModal, but Invoke, which may come from any thread.
class Win32UpdateWindow : public IModalUpdateWindow {
public:
    Win32UpdateWindow();  // opens nothing yet
    ~Win32UpdateWindow() override;
    Win32UpdateWindow(const Win32UpdateWindow&) = delete;
    Win32UpdateWindow& operator=(const Win32UpdateWindow&) = delete;

    void SetHandler(IDialogHandler* handler) override;  // not owned; may be null

    // Creates dialog 102, calls the handler's OnInitDialog from its
    // WM_INITDIALOG and runs it until it is closed: Enter gives 1 (IDOK);
    // Esc, the close box, the system menu's close item or PostClose give 2
    // (IDCANCEL); -1 when the dialog cannot be made. Timers still armed
    // then die with the window.
    int DoModal() override;

    // IUpdateWindow. The texts are CP949; they may be set before DoModal.
    void SetStatusText(const std::string& text) override;
    int GetStatusTextLength() override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPos(int position) override;
    void SetProgressText(const std::string& text) override;
    void SetTimer(unsigned id, unsigned milliseconds) override;
    void KillTimer(unsigned id) override;
    void PostClose() override;
    void RunAboutBox() override;
    void Invoke(std::function<void()> call) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
