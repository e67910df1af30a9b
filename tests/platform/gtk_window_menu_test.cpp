// The update window's context menu stands in for its system menu: it ends
// with a separator and the About item, which opens the About box while the
// timer keeps ticking.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gtk_update_window.h"
#include "res/resource.h"
#include "scripted_handler.h"
#include "shown_window.h"
#include "window_driver.h"
#include "x_tools.h"

namespace {

const char* const kAboutTitle = u8"VelmoraUpdater 정보";

TEST(GtkUpdateWindowMenu, EndsWithTheAboutItemWhichOpensTheAboutBox) {
    platform::GtkUpdateWindow dialog;
    std::string window, about;
    int aboutRuns = 0;
    int ticksWhenOpened = 0;
    ScriptedHandler* self = nullptr;

    auto menuOpen = [&](bool open) { return InspectUpdateWindow().menuOpen == open; };
    // Waits for the About box, checks it, lets three ticks pass behind it,
    // waits for it to have the focus, then closes it the given way.
    auto closeAboutWith = [&](std::function<void()> close) {
        return [&, close] {
            about = FindWindow(kAboutTitle);
            if (about.empty()) return false;
            if (ticksWhenOpened == 0) {
                ticksWhenOpened = self->Ticks();
                ExpectAboutBoxOverTheWindow();
                if (aboutRuns == 0) {
                    EXPECT_TRUE(SaveScreenshot(about, "about_box.png"));
                }
            }
            if (self->Ticks() < ticksWhenOpened + 3) return false;
            // The box takes the focus itself: the user's next key is for it.
            if (!HasFocus(about)) return false;
            ticksWhenOpened = 0;
            close();
            return true;
        };
    };
    auto afterAboutRun = [&](int run, std::function<void()> next) {
        return [&, run, next] {
            if (aboutRuns < run) return false;
            ExpectWindowBackFromTheAboutBox();
            next();
            return true;
        };
    };

    ScriptedHandler handler(dialog, {
        [&] {
            window = FindWindow("Kestrune");
            if (window.empty() || !FocusWindow(window)) return false;
            XdoTool("mousemove --window " + window + " 240 150 click 3");
            return true;
        },
        [&] {
            if (!menuOpen(true)) return false;
            const std::vector<std::string> items = {u8"닫기(_C)", "", u8"VelmoraUpdater 정보(_A)..."};
            EXPECT_EQ(InspectUpdateWindow().menu, items);
            EXPECT_TRUE(SaveScreenshot("root", "update_window_menu.png"));
            XdoTool("key Escape");  // closes the menu, not the window
            return true;
        },
        [&] {
            if (!menuOpen(false)) return false;
            XdoTool("key shift+F10");
            return true;
        },
        [&] {
            if (!menuOpen(true)) return false;
            XdoTool("key a");  // the item's access key
            return true;
        },
        closeAboutWith([] { XdoTool("key Escape"); }),
        afterAboutRun(1, [] {}),
        [&] {
            if (!FocusWindow(window)) return false;
            XdoTool("key Menu");
            return true;
        },
        [&] {
            if (!menuOpen(true)) return false;
            XdoTool("key Up Return");  // the last item
            return true;
        },
        closeAboutWith([] { XdoTool("key Return"); }),  // the default button
        afterAboutRun(2, [&] {
            XdoTool("mousemove --window " + window + " 100 100 click 3");
        }),
        [&] {
            if (!menuOpen(true)) return false;
            XdoTool("key Up Return");
            return true;
        },
        closeAboutWith([&] { XdoTool("mousemove --window " + about + " 242 90 click 1"); }),
        afterAboutRun(3, [&] { dialog.PostClose(); }),
    });
    self = &handler;
    handler.onSysCommand = [&](unsigned id) {
        if (id != res::IDM_ABOUTBOX) return;
        dialog.RunAboutBox();
        ++aboutRuns;
    };

    EXPECT_EQ(RunModal(dialog), 2);
    EXPECT_TRUE(handler.Finished());
    EXPECT_EQ(handler.sysCommands, std::vector<unsigned>(3, res::IDM_ABOUTBOX));
}

// Closing the menu's way ends the run like the close box.
TEST(GtkUpdateWindowMenu, CloseItemEndsTheRun) {
    platform::GtkUpdateWindow dialog;
    ScriptedHandler handler(dialog, {
        [&] {
            const std::string window = FindWindow("Kestrune");
            if (window.empty() || !FocusWindow(window)) return false;
            XdoTool("key shift+F10");
            return true;
        },
        [&] {
            if (!InspectUpdateWindow().menuOpen) return false;
            XdoTool("key c");
            return true;
        },
        [] { return false; },  // waits for the run to end
    });
    EXPECT_EQ(RunModal(dialog), 2);
    EXPECT_TRUE(handler.sysCommands.empty());
}

}  // namespace
