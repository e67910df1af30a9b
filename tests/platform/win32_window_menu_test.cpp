// The update window's system menu ends with a separator and the About item;
// the system's own commands stay the system's.

#include <windows.h>

#include <vector>

#include <gtest/gtest.h>

#include "platform/win32_update_window.h"
#include "scripted_handler.h"
#include "win32_shown_window.h"

namespace {

// 16 is 0x10: its low four bits are clear, as WM_SYSCOMMAND uses those itself, and it lies below
// the system's own commands, which start at 0xF000.
constexpr unsigned kAboutCommand = 16;

TEST(Win32UpdateWindowMenu, EndsWithASeparatorAndTheAboutItem) {
    platform::Win32UpdateWindow dialog;
    ScriptedHandler handler(dialog, {
        [&] {
            const ShownUpdateWindow shown = InspectUpdateWindow();
            if (shown.window == nullptr) return false;
            const std::vector<ShownMenuItem>& menu = shown.systemMenu;
            // Asked for before the checks, so that the early return below ends the run too. The
            // menu was already copied into shown and stays valid.
            dialog.PostClose();
            EXPECT_GE(menu.size(), 3u);
            // EXPECT_GE does not stop the step, and ASSERT_GE cannot be used in a lambda that
            // returns bool. With fewer than two items, size() - 2 would wrap around.
            if (menu.size() < 3) return true;
            EXPECT_TRUE(menu[menu.size() - 2].separator);
            EXPECT_EQ(menu.back().text, u8"VelmoraUpdater 정보(&A)...");
            EXPECT_EQ(menu.back().id, kAboutCommand);
            bool hasClose = false;
            // SC_CLOSE may stand anywhere before the last two items, so the whole menu is
            // searched.
            for (const ShownMenuItem& item : menu) hasClose |= item.id == SC_CLOSE;
            EXPECT_TRUE(hasClose) << "the system's own items stay";
            return true;
        },
    });
    EXPECT_EQ(RunModal(dialog), 2);
    EXPECT_TRUE(handler.Finished());
    EXPECT_TRUE(handler.sysCommands.empty());
}

// The system's own commands take their default way, past the handler.
TEST(Win32UpdateWindowMenu, LeavesTheSystemsCommandsToTheSystem) {
    platform::Win32UpdateWindow dialog;
    ScriptedHandler handler(dialog, {
        [&] {
            HWND window = InspectUpdateWindow().window;
            if (window == nullptr) return false;
            // Posted, not sent, so the step returns before the window's loop handles the close.
            PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        },
        [] { return false; },
    });
    // The last step never completes, so the script cannot end this run itself and Finished is not
    // checked. The result 2 shows that SC_CLOSE ended it as a cancel.
    EXPECT_EQ(RunModal(dialog), 2);
    EXPECT_TRUE(handler.sysCommands.empty());
}

}  // namespace
