// window_driver.h on Win32 under Wine: the user's keys and commands are the
// messages the system posts for them, what is drawn is read from the
// controls (win32_shown_window.h).

#include "window_driver.h"

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "win32_shown_window.h"

namespace {

// The About item's system command.
constexpr UINT kAboutCommand = 16;

// A dialog window of the dialog manager's own class, owned by another window.
BOOL CALLBACK CollectOwnedDialog(HWND window, LPARAM list) {
    wchar_t kind[16] = {};
    GetClassNameW(window, kind, 16);
    if (std::wstring(kind) == L"#32770" && GetWindow(window, GW_OWNER) != nullptr) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    }
    return TRUE;
}

// A key typed in the dialog goes through its modal loop, as the user's does.
void PostKey(HWND window, WPARAM key) {
    PostMessageW(window, WM_KEYDOWN, key, 0);
    PostMessageW(window, WM_KEYUP, key, 0xC0000000);
}

}  // namespace

bool UpdateWindowShown() { return InspectUpdateWindow().window != nullptr; }

bool UpdateWindowOpen() { return UpdateWindowShown(); }

bool AboutBoxShown() { return InspectAboutBox().window != nullptr; }

const std::vector<Ending>& UserEndings() {
    static const std::vector<Ending> endings = {
        {"Escape", IDCANCEL},
        {"Enter", IDOK},
        {"CloseBox", IDCANCEL},
        {"CloseMessage", IDCANCEL},
    };
    return endings;
}

bool SendEnding(const Ending& ending) {
    HWND window = InspectUpdateWindow().window;
    if (window == nullptr) return false;
    const std::string name = ending.name;
    if (name == "Escape") {
        PostKey(window, VK_ESCAPE);
    } else if (name == "Enter") {
        PostKey(window, VK_RETURN);
    } else if (name == "CloseBox") {
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return true;
}

// As the system menu's item sends it.
bool ChooseAboutItem() {
    HWND window = InspectUpdateWindow().window;
    if (window == nullptr) return false;
    PostMessageW(window, WM_SYSCOMMAND, kAboutCommand, 0);
    return true;
}

const std::vector<std::string>& AboutBoxCloses() {
    static const std::vector<std::string> ways = {"Button", "Enter", "Escape", "CloseBox"};
    return ways;
}

bool CloseAboutBox(const std::string& way) {
    HWND box = InspectAboutBox().window;
    if (box == nullptr) return false;
    if (way == "Button") {
        PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);  // to the button itself
    } else if (way == "Enter") {
        PostKey(box, VK_RETURN);
    } else if (way == "Escape") {
        PostKey(box, VK_ESCAPE);
    } else {
        PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    return true;
}

// Dialog 100, in dialog units, over the disabled update window.
void ExpectAboutBoxOverTheWindow() {
    const ShownAboutBox about = InspectAboutBox();
    const ShownUpdateWindow window = InspectUpdateWindow();
    EXPECT_EQ(about.title, u8"VelmoraUpdater 정보");
    EXPECT_EQ(about.owner, window.window);
    EXPECT_FALSE(window.enabled) << "the About box is modal";
    EXPECT_TRUE(about.hasIcon);
    EXPECT_EQ(about.texts.size(), 2u);
    if (about.texts.size() == 2) {
        EXPECT_EQ(about.texts[0].text, u8"VelmoraUpdater, 버전 1.0");
        EXPECT_EQ(about.texts[0].box, DialogUnitsBox(about.window, 42, 14, 114, 8));
        EXPECT_EQ(about.texts[1].box, DialogUnitsBox(about.window, 42, 26, 114, 8));
        EXPECT_FALSE(about.texts[1].text.empty());
    }
    EXPECT_EQ(about.button.text, u8"확인");
    EXPECT_EQ(about.button.box, DialogUnitsBox(about.window, 113, 41, 50, 14));
}

void ExpectWindowBackFromTheAboutBox() {
    EXPECT_EQ(InspectAboutBox().window, nullptr);
    EXPECT_TRUE(InspectUpdateWindow().enabled);
}

const std::vector<Resize>& UserResizes() {
    static const std::vector<Resize> resizes = {
        {800, 500, "800x500"},
        {300, 120, "300x120"},
        {600, 400, "600x400"},
    };
    return resizes;
}

void ResizeUpdateWindow(int width, int height) {
    SetWindowPos(InspectUpdateWindow().window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

std::string ShownSize() {
    RECT outer{};
    GetWindowRect(InspectUpdateWindow().window, &outer);
    return std::to_string(outer.right - outer.left) + "x" + std::to_string(outer.bottom - outer.top);
}

// Dialog 102's places, in dialog units.
void ExpectDialog102Places() {
    const ShownUpdateWindow shown = InspectUpdateWindow();
    EXPECT_EQ(shown.progress, DialogUnitsBox(shown.window, 7, 52, 263, 10)) << "progress bar";
    EXPECT_EQ(shown.status.box, DialogUnitsBox(shown.window, 7, 67, 263, 23)) << "status line";
    EXPECT_EQ(shown.heading.box, DialogUnitsBox(shown.window, 52, 11, 218, 32)) << "heading";
    // The picture control takes the 64 by 64 bitmap's own size.
    const ShownBox logo = DialogUnitsBox(shown.window, 7, 7, 26, 23);
    EXPECT_EQ(shown.logo, (ShownBox{logo.x, logo.y, 64, 64})) << "logo";
}

Dialog102 ReadDialog102() {
    const ShownUpdateWindow shown = InspectUpdateWindow();
    Dialog102 read = TextsOf(shown);
    if (shown.rangeHigh > shown.rangeLow) {
        read.barFraction = static_cast<double>(shown.position - shown.rangeLow) / (shown.rangeHigh - shown.rangeLow);
    }
    return read;
}

// Bold 12 px 굴림체, swiss family with the default pitch, any character set.
void ExpectBoldFont(const ShownText& text, const std::string& what) {
    EXPECT_EQ(text.font.face, u8"굴림체") << what;
    EXPECT_EQ(text.font.height, 12) << what;
    EXPECT_EQ(text.font.weight, FW_BOLD) << what;
    EXPECT_EQ(text.font.charset, DEFAULT_CHARSET) << what;
    EXPECT_EQ(text.font.pitchAndFamily, FF_SWISS | DEFAULT_PITCH) << what;
}

void ExpectDialog102Fonts(const char* when) {
    const ShownUpdateWindow shown = InspectUpdateWindow();
    ExpectBoldFont(shown.heading, std::string("heading, ") + when);
    ExpectBoldFont(shown.status, std::string("status line, ") + when);
}

// The font the status line was last seen with, for ExpectWindowGone.
HFONT lastStatusFont = nullptr;

// Icon 128, big and small, and while dragged minimised.
void ExpectSystemLook() {
    const ShownUpdateWindow shown = InspectUpdateWindow();
    const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    EXPECT_NE(icon, nullptr);
    EXPECT_EQ(shown.bigIcon, icon);
    EXPECT_EQ(shown.smallIcon, icon);
    EXPECT_EQ(shown.dragIcon, icon);
    lastStatusFont = shown.statusFont;
}

void ExpectWindowGone() {
    EXPECT_EQ(InspectUpdateWindow().window, nullptr);
    ASSERT_NE(lastStatusFont, nullptr);
    EXPECT_EQ(GetObjectType(lastStatusFont), 0u) << "the status font outlives its window";
    lastStatusFont = nullptr;
}

// The pictures are the Linux build's (docs/).
void SaveWindowPicture(const std::string&) {}

std::vector<unsigned> DrawnBar() {
    const std::vector<COLORREF> drawn = DrawnPixels(GetDlgItem(InspectUpdateWindow().window, 1001));
    return std::vector<unsigned>(drawn.begin(), drawn.end());
}

// The system makes WM_TIMER when the thread looks at its queue after the
// timer's time, so the tick is due once the queue shows it.
void WaitUntilTickDue(unsigned timerId) {
    HWND window = InspectUpdateWindow().window;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    MSG message{};
    while (std::chrono::steady_clock::now() < deadline) {
        if (PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_NOREMOVE) && message.wParam == timerId) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "timer " << timerId << ", armed at 0 ms, was not due within 5 s";
}

// Ends the nested ones; the update window closes on the watchdog's PostClose.
void CloseModalWindows() {
    std::vector<HWND> dialogs;
    EnumThreadWindows(GetCurrentThreadId(), CollectOwnedDialog, reinterpret_cast<LPARAM>(&dialogs));
    for (HWND dialog : dialogs) EndDialog(dialog, IDCANCEL);
}

std::string WhyNoWindow() {
    return "error " + std::to_string(GetLastError()) +
           "; under Wine a window needs an X display or the null graphics driver "
           "(HKCU\\Software\\Wine\\Drivers, Graphics=x11,null)";
}
