#pragma once
// The window operations the update sequence needs. All but Invoke are called
// on the window's own thread. GtkUpdateWindow implements them on GTK, tests fake them.

#include <exception>
#include <functional>
#include <string>

namespace platform {

class IUpdateWindow {
public:
    virtual ~IUpdateWindow() = default;
    virtual void SetStatusText(const std::string& text) = 0;  // CP949 bytes
    virtual int GetStatusTextLength() = 0;                    // in bytes, as set
    virtual void SetProgressRange(int low, int high) = 0;
    virtual void SetProgressPos(int position) = 0;
    // The bar's own text (CP949), also its accessible description; "" hides it.
    virtual void SetProgressText(const std::string& text) = 0;
    // One timer per id; its tick arrives as IDialogHandler::OnTimer.
    virtual void SetTimer(unsigned id, unsigned milliseconds) = 0;
    virtual void KillTimer(unsigned id) = 0;
    // Asks the window to close after the current handler has returned.
    virtual void PostClose() = 0;
    // Runs the About box modally; timers keep ticking behind it.
    virtual void RunAboutBox() = 0;
    // From any thread: runs call on the window's thread, after every call
    // invoked before it, while the window runs. Calls still waiting when
    // the window closes are dropped.
    virtual void Invoke(std::function<void()> call) = 0;
};

// What the window calls back into the logic that drives it.
class IDialogHandler {
public:
    virtual ~IDialogHandler() = default;
    virtual bool OnInitDialog() = 0;        // controls exist; fill and start
    virtual void OnTimer(unsigned id) = 0;  // a tick of timer id
    virtual void OnSysCommand(unsigned id) = 0;  // the window menu's commands
    // Esc, Enter, the close box or the menu's close item: true lets the
    // window close now; false keeps it open until the handler calls PostClose.
    virtual bool OnCloseRequest() { return true; }
    // What escaped one of the calls above or an invoked call, caught on the
    // window's thread before it reaches the window system's own frames. The
    // window runs on; a call that was to give a value gives its default.
    virtual void OnUncaught(std::exception_ptr caught) noexcept { static_cast<void>(caught); }
};

}  // namespace platform
