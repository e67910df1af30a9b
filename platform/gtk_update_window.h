#pragma once
// The update window (dialog 102) on GTK 3: picture, two-line heading,
// progress bar and status line, with the About box (dialog 100) behind its
// window menu. It shows what the handler tells it and decides nothing.

#include <memory>
#include <string>

#include "platform/window_system.h"

namespace platform {

// Create, attach the handler, run. Every call, the handler's included, is on
// the thread that runs DoModal, but Invoke, which may come from any thread.
class GtkUpdateWindow : public IModalUpdateWindow {
public:
    GtkUpdateWindow();  // opens nothing yet
    ~GtkUpdateWindow() override;
    GtkUpdateWindow(const GtkUpdateWindow&) = delete;
    GtkUpdateWindow& operator=(const GtkUpdateWindow&) = delete;

    void SetHandler(IDialogHandler* handler) override;  // not owned; may be null

    // Builds the window, calls the handler's OnInitDialog, shows the window
    // and runs it until it is closed: Enter gives 1 (IDOK); Esc, the close
    // box, the menu's close item or PostClose give 2 (IDCANCEL). Timers
    // still armed then die with the window.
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
