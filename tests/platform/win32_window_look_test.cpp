// The real Win32 update window: its controls read back by id, its texts and
// font, and how its modal run ends.

#include <windows.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_handler.h"
#include "win32_shown_window.h"
#include "platform/win32_update_window.h"

namespace {

constexpr int kOk = 1;
constexpr int kCancel = 2;

// Bold 12 px 굴림체, swiss family with the default pitch, any character set.
void ExpectStatusFont(const ShownText& text, const char* what) {
    EXPECT_EQ(text.font.face, u8"굴림체") << what;
    EXPECT_EQ(text.font.height, 12) << what;
    EXPECT_EQ(text.font.weight, FW_BOLD) << what;
    EXPECT_EQ(text.font.charset, DEFAULT_CHARSET) << what;
    EXPECT_EQ(text.font.pitchAndFamily, FF_SWISS | DEFAULT_PITCH) << what;
}

// Dialog 102's places, in dialog units.
void ExpectDialog102Places(const ShownUpdateWindow& shown) {
    EXPECT_EQ(shown.progress, DialogUnitsBox(shown.window, 7, 52, 263, 10)) << "progress bar";
    EXPECT_EQ(shown.status.box, DialogUnitsBox(shown.window, 7, 67, 263, 23)) << "status line";
    EXPECT_EQ(shown.heading.box, DialogUnitsBox(shown.window, 52, 11, 218, 32)) << "heading";
    // The picture control takes the 64 by 64 bitmap's own size.
    const ShownBox logo = DialogUnitsBox(shown.window, 7, 7, 26, 23);
    EXPECT_EQ(shown.logo, (ShownBox{logo.x, logo.y, 64, 64})) << "logo";
}

TEST(Win32UpdateWindow, ShowsDialog102WithItsTextsFontAndPlaces) {
    platform::Win32UpdateWindow dialog;
    HFONT statusFont = nullptr;
    const std::string error = "에러 - 잘못된 인수 입니다. 확인 해 주십시오.";  // CP949
    ScriptedHandler handler(dialog, {
        [&] {
            const ShownUpdateWindow shown = InspectUpdateWindow();
            if (shown.window == nullptr) return false;
            EXPECT_EQ(shown.title, "Kestrune");
            ExpectDialog102Places(shown);
            EXPECT_EQ(shown.heading.text, u8"설치된 프로그램을 최신 버전으로 업데이트 중입니다.\n"
                                          u8"잠시만 기다려 주십시오.");
            EXPECT_EQ(shown.heading.lines, 2);
            EXPECT_EQ(shown.status.text, u8"잠시만 기다려 주십시오.");
            ExpectStatusFont(shown.heading, "heading");
            ExpectStatusFont(shown.status, "status line");
            EXPECT_EQ(shown.rangeLow, 0);
            EXPECT_EQ(shown.rangeHigh, 7);
            EXPECT_EQ(shown.position, 3);
            EXPECT_EQ(shown.progressText, "");
            // Icon 128, big and small, and while dragged minimised.
            const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
            EXPECT_NE(icon, nullptr);
            EXPECT_EQ(shown.bigIcon, icon);
            EXPECT_EQ(shown.smallIcon, icon);
            EXPECT_EQ(shown.dragIcon, icon);
            statusFont = shown.statusFont;
            return true;
        },
        [&] {
            dialog.SetStatusText(error);
            EXPECT_EQ(dialog.GetStatusTextLength(), static_cast<int>(error.size()));
            dialog.SetProgressPos(7);
            return true;
        },
        [&] {
            const ShownUpdateWindow shown = InspectUpdateWindow();
            EXPECT_EQ(shown.status.text, u8"에러 - 잘못된 인수 입니다. 확인 해 주십시오.");
            ExpectStatusFont(shown.status, "status line, later text");
            ExpectStatusFont(shown.heading, "heading, later text");
            EXPECT_EQ(shown.position, 7);
            dialog.PostClose();
            return true;
        },
    });
    handler.onInit = [&] {
        dialog.SetStatusText("잠시만 기다려 주십시오.");  // CP949, as the logic sends it
        dialog.SetProgressRange(0, 7);
        dialog.SetProgressPos(3);
    };
    EXPECT_EQ(RunModal(dialog), kCancel);
    EXPECT_TRUE(handler.Finished());
    EXPECT_EQ(InspectUpdateWindow().window, nullptr) << "the window is gone after DoModal";
    ASSERT_NE(statusFont, nullptr);
    EXPECT_EQ(GetObjectType(statusFont), 0u) << "the status font outlives its window";
}

// What is set before the window exists shows once it does.
TEST(Win32UpdateWindow, ShowsWhatWasSetBeforeItsStart) {
    platform::Win32UpdateWindow dialog;
    dialog.SetStatusText("설치 준비 중 입니다.");
    dialog.SetProgressRange(0, 7);
    dialog.SetProgressPos(4);
    dialog.SetProgressText("1.0 MB / 2.0 MB");
    ScriptedHandler handler(dialog, {
        [&] {
            const ShownUpdateWindow shown = InspectUpdateWindow();
            if (shown.window == nullptr) return false;
            EXPECT_EQ(shown.status.text, u8"설치 준비 중 입니다.");
            EXPECT_EQ(shown.rangeHigh, 7);
            EXPECT_EQ(shown.position, 4);
            EXPECT_EQ(shown.progressText, "1.0 MB / 2.0 MB");
            dialog.PostClose();
            return true;
        },
    });
    EXPECT_EQ(RunModal(dialog), kCancel);
    EXPECT_TRUE(handler.Finished());
}

// The bar's text is its window text, and the bar draws it over itself.
TEST(Win32UpdateWindow, ShowsTheBarsTextOnTheBar) {
    platform::Win32UpdateWindow dialog;
    std::vector<COLORREF> plain;
    ScriptedHandler handler(dialog, {
        [&] {
            const ShownUpdateWindow shown = InspectUpdateWindow();
            if (shown.window == nullptr) return false;
            plain = DrawnPixels(GetDlgItem(shown.window, 1001));
            dialog.SetProgressText("12.3 MB / 256.0 MB · 5.1 MB/s");  // CP949
            return true;
        },
        [&] {
            const ShownUpdateWindow shown = InspectUpdateWindow();
            EXPECT_EQ(shown.progressText, u8"12.3 MB / 256.0 MB · 5.1 MB/s");
            ExpectDialog102Places(shown);
            const std::vector<COLORREF> drawn = DrawnPixels(GetDlgItem(shown.window, 1001));
            EXPECT_EQ(drawn.size(), plain.size());
            size_t changed = 0;
            for (size_t i = 0; i < drawn.size() && i < plain.size(); ++i) changed += drawn[i] != plain[i];
            EXPECT_GT(changed, 50u) << "the text is not drawn on the bar";
            dialog.SetProgressText("");
            return true;
        },
        [&] {
            const ShownUpdateWindow shown = InspectUpdateWindow();
            EXPECT_EQ(shown.progressText, "");
            EXPECT_EQ(DrawnPixels(GetDlgItem(shown.window, 1001)), plain) << "the text stays drawn";
            dialog.PostClose();
            return true;
        },
    });
    handler.onInit = [&] {
        dialog.SetProgressRange(0, 7);
        dialog.SetProgressPos(2);
    };
    EXPECT_EQ(RunModal(dialog), kCancel);
    EXPECT_TRUE(handler.Finished());
}

TEST(Win32UpdateWindow, KeepsTheStatusTextsByteLength) {
    platform::Win32UpdateWindow dialog;
    EXPECT_EQ(dialog.GetStatusTextLength(), 6) << "\"Static\" until a text is set";
    dialog.SetStatusText("설치 준비 중 입니다.");  // CP949: two bytes a syllable
    EXPECT_EQ(dialog.GetStatusTextLength(), static_cast<int>(strlen("설치 준비 중 입니다.")));
    dialog.SetStatusText("");
    EXPECT_EQ(dialog.GetStatusTextLength(), 0);
}

// A close posted from a tick waits until the tick is over, and no tick
// follows it, even one that is already due.
TEST(Win32UpdateWindow, CloseFromATickEndsTheRunAfterThatTick) {
    platform::Win32UpdateWindow dialog;
    int ticksAfterClose = 0;
    bool closed = false;
    bool openAfterPost = false;
    ScriptedHandler handler(dialog, {
        [] { return true; },
        [&] {
            if (closed) {
                ++ticksAfterClose;
                return false;
            }
            dialog.PostClose();
            dialog.PostClose();  // asked twice, closed once
            openAfterPost = InspectUpdateWindow().window != nullptr;
            dialog.SetTimer(ScriptedHandler::kScriptTimer, 0);
            Sleep(50);  // the tick is due before the close is handled
            closed = true;
            return false;  // keeps the script timer armed
        },
    });
    EXPECT_EQ(RunModal(dialog), kCancel);
    EXPECT_TRUE(openAfterPost);
    EXPECT_EQ(ticksAfterClose, 0);
    EXPECT_EQ(handler.Ticks(), 2);
}

// Like a window timer, a timer fires until it is killed, also from another
// timer's tick; arming it again restarts it.
TEST(Win32UpdateWindow, TimerTicksUntilKilled) {
    constexpr unsigned kOther = 5;
    platform::Win32UpdateWindow dialog;
    int otherTicks = 0;
    int ticksWhenKilled = -1;
    int quietTicks = 0;
    ScriptedHandler handler(dialog, {
        [&] {
            dialog.SetTimer(kOther, 10);
            dialog.SetTimer(kOther, 10);  // restarts it: still one timer
            return true;
        },
        [&] {
            if (otherTicks < 3) return false;
            dialog.KillTimer(kOther);
            dialog.KillTimer(kOther);  // killing a dead timer does nothing
            ticksWhenKilled = otherTicks;
            return true;
        },
        [&] {
            if (++quietTicks < 4) return false;
            dialog.PostClose();
            return true;
        },
    });
    handler.onTimer = [&](unsigned id) { otherTicks += id == kOther; };
    EXPECT_EQ(RunModal(dialog), kCancel);
    EXPECT_GE(ticksWhenKilled, 3);
    EXPECT_EQ(otherTicks, ticksWhenKilled);
}

// Dialog 102 has no layout rules: another window size leaves every control
// where it was.
TEST(Win32UpdateWindow, ResizingMovesNoControl) {
    struct Resize {
        int width, height;
    };
    constexpr Resize kResizes[] = {{800, 500}, {300, 120}, {600, 400}};
    platform::Win32UpdateWindow dialog;
    std::vector<ScriptedHandler::Action> script = {[] { return InspectUpdateWindow().window != nullptr; }};
    for (const Resize& resize : kResizes) {
        script.push_back([resize] {
            HWND window = InspectUpdateWindow().window;
            SetWindowPos(window, nullptr, 0, 0, resize.width, resize.height, SWP_NOMOVE | SWP_NOZORDER);
            RECT outer{};
            GetWindowRect(window, &outer);
            SCOPED_TRACE(std::to_string(resize.width) + "x" + std::to_string(resize.height));
            EXPECT_EQ(outer.right - outer.left, resize.width);
            EXPECT_EQ(outer.bottom - outer.top, resize.height);
            ExpectDialog102Places(InspectUpdateWindow());
            return true;
        });
    }
    script.push_back([&] {
        dialog.PostClose();
        return true;
    });
    ScriptedHandler handler(dialog, std::move(script));
    EXPECT_EQ(RunModal(dialog), kCancel);
    EXPECT_TRUE(handler.Finished());
}

// Each row: how the user ends the run, and the run's result.
struct Ending {
    const char* name;
    UINT message;  // posted to the update window
    WPARAM wParam;
    int result;
};
constexpr Ending kEndings[] = {
    {"Escape", WM_KEYDOWN, VK_ESCAPE, kCancel},
    {"Enter", WM_KEYDOWN, VK_RETURN, kOk},
    {"CloseBox", WM_SYSCOMMAND, SC_CLOSE, kCancel},
    {"CloseMessage", WM_CLOSE, 0, kCancel},
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class Win32UpdateWindowEnding : public ::testing::TestWithParam<Ending> {};

// A script step: once the window shows, the ending is sent. The dialog's
// keyboard goes through its modal loop, as a key typed there.
ScriptedHandler::Action SendWhenShown(const Ending& ending) {
    return [&ending] {
        HWND window = InspectUpdateWindow().window;
        if (window == nullptr) return false;
        PostMessageW(window, ending.message, ending.wParam, 0);
        if (ending.message == WM_KEYDOWN) PostMessageW(window, WM_KEYUP, ending.wParam, 0xC0000000);
        return true;
    };
}

TEST_P(Win32UpdateWindowEnding, EndsTheModalRun) {
    const Ending& ending = GetParam();
    platform::Win32UpdateWindow dialog;
    ScriptedHandler handler(dialog, {
        SendWhenShown(ending),
        [] { return false; },  // waits for the run to end
    });
    EXPECT_EQ(RunModal(dialog), ending.result);
    EXPECT_EQ(handler.closeRequests, 1);
}

// A handler that is not ready keeps the window open; its PostClose later
// ends the run with the result the user asked for.
TEST_P(Win32UpdateWindowEnding, WaitsForTheHandlerThatPutsTheCloseOff) {
    const Ending& ending = GetParam();
    platform::Win32UpdateWindow dialog;
    int ticksOpen = 0;
    ScriptedHandler handler(dialog, {
        SendWhenShown(ending),
        [&] {
            if (handler.closeRequests == 0) return false;
            if (++ticksOpen < 3) return false;
            EXPECT_NE(InspectUpdateWindow().window, nullptr) << "closed although put off";
            dialog.PostClose();
            return true;
        },
        [] { return false; },
    });
    handler.onCloseRequest = [] { return false; };
    EXPECT_EQ(RunModal(dialog), ending.result);
    EXPECT_EQ(handler.closeRequests, 1);
    EXPECT_EQ(ticksOpen, 3);
}

INSTANTIATE_TEST_SUITE_P(Ways, Win32UpdateWindowEnding, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
