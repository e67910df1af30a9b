// The update window's system menu ends with a separator and the About item,
// which opens the About box modally while the window's timers keep ticking.

#include <windows.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_handler.h"
#include "win32_shown_window.h"
#include "platform/win32_update_window.h"

namespace {

constexpr unsigned kAboutCommand = 16;

TEST(Win32UpdateWindowMenu, EndsWithASeparatorAndTheAboutItem) {
    platform::Win32UpdateWindow dialog;
    ScriptedHandler handler(dialog, {
        [&] {
            const ShownUpdateWindow shown = InspectUpdateWindow();
            if (shown.window == nullptr) return false;
            const std::vector<ShownMenuItem>& menu = shown.systemMenu;
            dialog.PostClose();
            EXPECT_GE(menu.size(), 3u);
            if (menu.size() < 3) return true;
            EXPECT_TRUE(menu[menu.size() - 2].separator);
            EXPECT_EQ(menu.back().text, u8"VelmoraUpdater 정보(&A)...");
            EXPECT_EQ(menu.back().id, kAboutCommand);
            bool hasClose = false;
            for (const ShownMenuItem& item : menu) hasClose |= item.id == SC_CLOSE;
            EXPECT_TRUE(hasClose) << "the system's own items stay";
            return true;
        },
    });
    EXPECT_EQ(RunModal(dialog), 2);
    EXPECT_TRUE(handler.Finished());
    EXPECT_TRUE(handler.sysCommands.empty());
}

// Each row: how the About box is closed.
struct AboutClose {
    const char* name;
    UINT message;  // posted to the About box
    WPARAM wParam;
};
constexpr AboutClose kAboutCloses[] = {
    {"Button", BM_CLICK, 0},  // to the button itself
    {"Enter", WM_KEYDOWN, VK_RETURN},
    {"Escape", WM_KEYDOWN, VK_ESCAPE},
    {"CloseBox", WM_SYSCOMMAND, SC_CLOSE},
};

void PrintTo(const AboutClose& row, std::ostream* out) { *out << row.name; }

class Win32AboutBox : public ::testing::TestWithParam<AboutClose> {};

// The About command from the system menu reaches the handler, whose About
// box runs over the disabled update window; three ticks pass behind it
// before it is closed, and the update window is usable again.
TEST_P(Win32AboutBox, OpensFromTheMenuAndClosesWhileTimersTick) {
    const AboutClose& row = GetParam();
    platform::Win32UpdateWindow dialog;
    HWND window = nullptr;
    int ticksWhenOpened = -1;
    bool aboutReturned = false;
    ScriptedHandler* self = nullptr;
    ScriptedHandler handler(dialog, {
        [&] {
            window = InspectUpdateWindow().window;
            if (window == nullptr) return false;
            PostMessageW(window, WM_SYSCOMMAND, kAboutCommand, 0);  // as the menu item sends it
            return true;
        },
        [&] {
            const ShownAboutBox about = InspectAboutBox();
            if (about.window == nullptr) return false;
            if (ticksWhenOpened < 0) {
                ticksWhenOpened = self->Ticks();
                EXPECT_EQ(about.title, u8"VelmoraUpdater 정보");
                EXPECT_EQ(about.owner, window);
                EXPECT_FALSE(InspectUpdateWindow().enabled) << "the About box is modal";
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
            if (self->Ticks() < ticksWhenOpened + 3) return false;
            HWND target = row.message == BM_CLICK ? GetDlgItem(about.window, IDOK) : about.window;
            PostMessageW(target, row.message, row.wParam, 0);
            return true;
        },
        [&] {
            if (!aboutReturned) return false;
            EXPECT_EQ(InspectAboutBox().window, nullptr);
            EXPECT_TRUE(InspectUpdateWindow().enabled);
            dialog.PostClose();
            return true;
        },
    });
    self = &handler;
    handler.onSysCommand = [&](unsigned id) {
        if (id != kAboutCommand) return;
        dialog.RunAboutBox();
        aboutReturned = true;
    };
    EXPECT_EQ(RunModal(dialog), 2);
    EXPECT_TRUE(handler.Finished());
    EXPECT_EQ(handler.sysCommands, std::vector<unsigned>{kAboutCommand});
}

INSTANTIATE_TEST_SUITE_P(Ways, Win32AboutBox, ::testing::ValuesIn(kAboutCloses),
                         [](const ::testing::TestParamInfo<AboutClose>& row) {
                             return std::string(row.param.name);
                         });

// The system's own commands take their default way, past the handler.
TEST(Win32UpdateWindowMenu, LeavesTheSystemsCommandsToTheSystem) {
    platform::Win32UpdateWindow dialog;
    ScriptedHandler handler(dialog, {
        [&] {
            HWND window = InspectUpdateWindow().window;
            if (window == nullptr) return false;
            PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        },
        [] { return false; },
    });
    EXPECT_EQ(RunModal(dialog), 2);
    EXPECT_TRUE(handler.sysCommands.empty());
}

}  // namespace
