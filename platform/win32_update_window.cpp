// Dialog 102 on Win32. The template (res/) has the controls and their
// places; this file gives the window its system menu item, icon and status
// font, applies what the handler sets, and carries invoked calls over to the
// window's thread.

#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/handler_guard.h"
#include "platform/win32_about_box.h"
#include "platform/win32_bar_text.h"
#include "platform/win32_update_window.h"
#include "platform/win32_window_parts.h"
#include "res/resource_ids.h"

namespace platform {

namespace {

// The About item's system command (IDM_ABOUTBOX): below 0xF000, the
// system's own commands, with the low four bits clear.
constexpr UINT kAboutCommand = 0x0010;

// Private messages of the update window.
constexpr UINT kMsgRunCalls = WM_APP + 1;  // run the invoked calls waiting
constexpr UINT kMsgClose = WM_APP + 2;     // a close posted by PostClose

// The status line's text in the template, until the first SetStatusText.
constexpr const char kStatusInitial[] = "Static";

// Invoked calls run a few at a time, so the window's input comes in between.
constexpr int kCallsAtOnce = 32;

}  // namespace

struct Win32UpdateWindow::Impl {
    IDialogHandler* handler = nullptr;
    std::string status = kStatusInitial;  // CP949, as last set
    int low = 0, high = 100, position = 0;  // a new progress control's range
    std::string progressText;               // CP949; empty: none shown
    std::map<unsigned, unsigned> timers;    // armed: id -> milliseconds
    bool closePosted = false;
    int pendingResult = 0;  // a close the handler has put off; 0: none
    bool ending = false;    // EndDialog called, the modal loop is returning
    HICON icon = nullptr;   // a shared resource icon: never destroyed
    std::unique_ptr<StatusFont> font;  // outlives the controls that use it

    // Calls invoked from any thread, run in order on the window's thread.
    std::mutex callsMutex;
    std::deque<std::function<void()>> calls;
    bool running = false;      // between DoModal's start and the window's end
    HWND callsTarget = nullptr;  // where kMsgRunCalls goes once the window exists
    bool callsPosted = false;  // a kMsgRunCalls is on its way

    HWND window = nullptr;
    HWND progress = nullptr;
    HWND statusLine = nullptr;
    HWND heading = nullptr;

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInit(HWND dialog);
    void AddAboutItem();
    void PaintIcon();
    void ShowStatus();
    void ShowProgress();
    void ShowProgressText();
    void Invoke(std::function<void()> call);
    void RunCalls();
    void DropCalls();
    void RequestEnd(int result);
    void End(int result);
    void Closed();
};

INT_PTR CALLBACK Win32UpdateWindow::Impl::DialogProc(HWND window, UINT message, WPARAM wParam,
                                                     LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        Impl* self = reinterpret_cast<Impl*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->OnInit(window);
        return TRUE;
    }
    Impl* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR Win32UpdateWindow::Impl::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_COMMAND:
        // The dialog manager turns Enter into IDOK, Esc and the close box into IDCANCEL.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            RequestEnd(LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are the system's own.
        if ((wParam & 0xFFF0) != kAboutCommand) return FALSE;
        if (handler != nullptr) CallGuarded(handler, [&] { handler->OnSysCommand(static_cast<unsigned>(wParam & 0xFFFF)); });
        return TRUE;
    case WM_TIMER:
        // No tick once the window is closing: one may already be due.
        if (!ending && handler != nullptr) CallGuarded(handler, [&] { handler->OnTimer(static_cast<unsigned>(wParam)); });
        return TRUE;
    case WM_PAINT:
        if (!IsIconic(window)) return FALSE;
        PaintIcon();
        return TRUE;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(icon);
    case kMsgRunCalls:
        RunCalls();
        return TRUE;
    case kMsgClose:
        closePosted = false;
        End(pendingResult != 0 ? pendingResult : IDCANCEL);
        return TRUE;
    case WM_DESTROY:
        DropCalls();
        return FALSE;
    default:
        return FALSE;
    }
}

// The look first, then what was set before the window existed, then the handler.
void Win32UpdateWindow::Impl::OnInit(HWND dialog) {
    window = dialog;
    progress = GetDlgItem(window, IDC_PROGRESS);
    statusLine = FirstChildWithId(window, -1);  // the centred text under the bar
    heading = GetDlgItem(window, IDC_HEADING);

    AddAboutItem();
    icon = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    font = std::make_unique<StatusFont>();
    for (HWND text : {statusLine, heading}) {
        if (text != nullptr) SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(font->Handle()), TRUE);
    }
    if (progress != nullptr) DrawTextOverBar(progress);
    // Status texts are shown as they are: an "&" in a system message is no access key.
    if (statusLine != nullptr) {
        SetWindowLongPtrW(statusLine, GWL_STYLE, GetWindowLongPtrW(statusLine, GWL_STYLE) | SS_NOPREFIX);
    }

    ShowStatus();
    ShowProgress();
    ShowProgressText();
    for (const auto& timer : timers) ::SetTimer(window, timer.first, timer.second, nullptr);
    if (closePosted) PostMessageW(window, kMsgClose, 0, 0);
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        callsTarget = window;
        if (!calls.empty() && !callsPosted) callsPosted = PostMessageW(window, kMsgRunCalls, 0, 0) != FALSE;
    }
    if (handler != nullptr) CallGuarded(handler, [this] { handler->OnInitDialog(); });
}

// A separator, then string 101 with the About command.
void Win32UpdateWindow::Impl::AddAboutItem() {
    HMENU menu = GetSystemMenu(window, FALSE);
    if (menu == nullptr) return;
    wchar_t text[256] = {};
    if (LoadStringW(ResourceModule(), IDS_ABOUTBOX, text, 256) <= 0) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kAboutCommand, text);
}

// Minimised, the window is its icon, centred in the client area.
void Win32UpdateWindow::Impl::PaintIcon() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(window, &client);
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(dc, x, y, icon);
    EndPaint(window, &paint);
}

void Win32UpdateWindow::Impl::ShowStatus() {
    if (statusLine != nullptr) SetWindowTextW(statusLine, WideFromCp949(status).c_str());
}

void Win32UpdateWindow::Impl::ShowProgress() {
    if (progress == nullptr) return;
    SendMessageW(progress, PBM_SETRANGE, 0, MAKELPARAM(low, high));
    SendMessageW(progress, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void Win32UpdateWindow::Impl::ShowProgressText() {
    if (progress != nullptr) SetBarText(progress, WideFromCp949(progressText).c_str());
}

void Win32UpdateWindow::Impl::Invoke(std::function<void()> call) {
    std::lock_guard<std::mutex> lock(callsMutex);
    if (!running) return;
    calls.push_back(std::move(call));
    // One message at a time carries all that wait; OnInit posts it for calls made before.
    if (callsTarget != nullptr && !callsPosted) {
        callsPosted = PostMessageW(callsTarget, kMsgRunCalls, 0, 0) != FALSE;
    }
}

void Win32UpdateWindow::Impl::RunCalls() {
    for (int i = 0; i < kCallsAtOnce && !ending; ++i) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(callsMutex);
            if (calls.empty()) break;
            call = std::move(calls.front());
            calls.pop_front();
        }
        CallGuarded(handler, call);
    }
    std::lock_guard<std::mutex> lock(callsMutex);
    callsPosted = false;
    if (!calls.empty() && callsTarget != nullptr && !ending) {
        callsPosted = PostMessageW(callsTarget, kMsgRunCalls, 0, 0) != FALSE;
    }
}

void Win32UpdateWindow::Impl::DropCalls() {
    std::deque<std::function<void()>> dropped;  // destroyed outside the lock
    std::lock_guard<std::mutex> lock(callsMutex);
    running = false;
    callsTarget = nullptr;
    callsPosted = false;
    dropped.swap(calls);
}

// The handler may put the close off until its running step has ended.
void Win32UpdateWindow::Impl::RequestEnd(int result) {
    if (ending) return;
    if (handler != nullptr && !CallGuarded(handler, true, [this] { return handler->OnCloseRequest(); })) {
        pendingResult = result;
        return;
    }
    End(result);
}

// The first request wins; the modal loop returns once this message is handled.
void Win32UpdateWindow::Impl::End(int result) {
    if (ending || window == nullptr) return;
    ending = true;
    EndDialog(window, result);
}

// Timers, a pending close and calls not yet run die with the window; the
// font goes after the controls that used it.
void Win32UpdateWindow::Impl::Closed() {
    DropCalls();
    timers.clear();
    closePosted = false;
    pendingResult = 0;
    ending = false;
    window = progress = statusLine = heading = nullptr;
    font.reset();
}

Win32UpdateWindow::Win32UpdateWindow() : impl_(std::make_unique<Impl>()) {}

Win32UpdateWindow::~Win32UpdateWindow() = default;

void Win32UpdateWindow::SetHandler(IDialogHandler* handler) { impl_->handler = handler; }

int Win32UpdateWindow::DoModal() {
    if (impl_->window != nullptr) return -1;  // already running
    {
        std::lock_guard<std::mutex> lock(impl_->callsMutex);
        impl_->running = true;
    }
    const INT_PTR result = DialogBoxParamW(ResourceModule(), MAKEINTRESOURCEW(IDD_UPDATE_DIALOG), nullptr,
                                           Impl::DialogProc, reinterpret_cast<LPARAM>(impl_.get()));
    impl_->Closed();
    return static_cast<int>(result);
}

void Win32UpdateWindow::SetStatusText(const std::string& text) {
    impl_->status = text;
    impl_->ShowStatus();
}

int Win32UpdateWindow::GetStatusTextLength() { return static_cast<int>(impl_->status.size()); }

void Win32UpdateWindow::SetProgressRange(int low, int high) {
    impl_->low = low;
    impl_->high = high;
    impl_->ShowProgress();
}

void Win32UpdateWindow::SetProgressPos(int position) {
    impl_->position = position;
    impl_->ShowProgress();
}

void Win32UpdateWindow::SetProgressText(const std::string& text) {
    impl_->progressText = text;
    impl_->ShowProgressText();
}

// Arming an armed timer restarts it; a window timer fires until it is killed.
void Win32UpdateWindow::SetTimer(unsigned id, unsigned milliseconds) {
    impl_->timers[id] = milliseconds;
    if (impl_->window != nullptr) ::SetTimer(impl_->window, id, milliseconds, nullptr);
}

void Win32UpdateWindow::KillTimer(unsigned id) {
    impl_->timers.erase(id);
    if (impl_->window != nullptr) ::KillTimer(impl_->window, id);
}

// Posted, so the window ends between two messages, never inside a tick.
void Win32UpdateWindow::PostClose() {
    if (impl_->closePosted) return;
    impl_->closePosted = true;
    if (impl_->window != nullptr) PostMessageW(impl_->window, kMsgClose, 0, 0);
}

void Win32UpdateWindow::RunAboutBox() { RunWin32AboutBox(impl_->window); }

void Win32UpdateWindow::Invoke(std::function<void()> call) { impl_->Invoke(std::move(call)); }

}  // namespace platform
