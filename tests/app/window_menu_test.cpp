// The update window's context menu stands in for its system menu: it ends
// with a separator and the About item, which opens the About box while the
// timer keeps ticking. (Same test binary as window_test.cpp, which starts
// the display.)

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/scripted_handler.h"
#include "app/shown_window.h"
#include "app/x_tools.h"
#include "platform/gtk_update_window.h"
#include "res/resource.h"

namespace {

const char* const kAboutTitle = u8"VelmoraUpdater 정보";

void ExpectText(const ShownText& shown, const std::string& text,
                const ShownBox& box) {
    EXPECT_EQ(shown.text, text);
    EXPECT_EQ(shown.box.x, box.x) << text;
    EXPECT_EQ(shown.box.y, box.y) << text;
    EXPECT_EQ(shown.box.width, box.width) << text;
    EXPECT_EQ(shown.box.height, box.height) << text;
}

// Dialog 100 in pixels: dialog units times 7/4 across and 15/8 down.
void ExpectAboutBox(const ShownWindow& shown) {
    EXPECT_EQ(shown.aboutTitle, kAboutTitle);
    ASSERT_EQ(shown.aboutTexts.size(), 3u);
    ExpectText(shown.aboutTexts[0], u8"VelmoraUpdater, 버전 1.0", {74, 26, 200, 15});
    ExpectText(shown.aboutTexts[1], u8"파일 버전 1.0.0.1", {74, 49, 200, 15});
    ExpectText(shown.aboutTexts[2], u8"확인", {198, 77, 88, 26});
}

TEST(UpdateWindowMenu, EndsWithTheAboutItemWhichOpensTheAboutBox) {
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
                ExpectAboutBox(InspectUpdateWindow());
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
            EXPECT_TRUE(InspectUpdateWindow().aboutTitle.empty());
            EXPECT_TRUE(FindWindow(kAboutTitle).empty());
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

    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_TRUE(handler.Finished());
    EXPECT_EQ(handler.sysCommands, std::vector<unsigned>(3, res::IDM_ABOUTBOX));
}

// Closing the menu's way ends the run like the close box.
TEST(UpdateWindowMenu, CloseItemEndsTheRun) {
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
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_TRUE(handler.sysCommands.empty());
}

}  // namespace
