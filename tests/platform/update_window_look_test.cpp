// What the real update window shows: dialog 102's texts, fonts and places,
// the bar's own text, and what was set before the window existed. Each
// system's own look beside them goes through window_driver.h.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/window_system.h"
#include "res/resource.h"
#include "scripted_handler.h"
#include "window_driver.h"

namespace {

// The text set since plain was drawn is drawn over the bar.
void ExpectBarTextDrawnOver(const std::vector<unsigned>& plain) {
    const std::vector<unsigned> drawn = DrawnBar();
    EXPECT_EQ(drawn.size(), plain.size());
    size_t changed = 0;
    for (size_t i = 0; i < drawn.size() && i < plain.size(); ++i) changed += drawn[i] != plain[i];
    EXPECT_GT(changed, 50u) << "the text is not drawn on the bar";
}

TEST(UpdateWindow, ShowsDialog102WithItsTextsFontsAndPlaces) {
    auto window = platform::MakeUpdateWindow();
    platform::IModalUpdateWindow& dialog = *window;
    const std::string error = "에러 - 잘못된 인수 입니다. 확인 해 주십시오.";  // CP949
    ScriptedHandler handler(dialog, {
        UpdateWindowShown,
        [&] {
            const Dialog102 shown = ReadDialog102();
            EXPECT_EQ(shown.title, "Kestrune");
            ExpectDialog102Places();
            EXPECT_EQ(shown.heading, u8"설치된 프로그램을 최신 버전으로 업데이트 중입니다.\n"
                                     u8"잠시만 기다려 주십시오.");
            EXPECT_EQ(shown.headingLines, 2);
            EXPECT_EQ(shown.status, u8"잠시만 기다려 주십시오.");
            EXPECT_EQ(shown.statusLines, 1);
            ExpectDialog102Fonts("first texts");
            EXPECT_DOUBLE_EQ(shown.barFraction, 3.0 / 7.0);
            EXPECT_EQ(shown.barText, "");
            ExpectSystemLook();
            SaveWindowPicture("update_window.png");
            return true;
        },
        [&] {
            dialog.SetStatusText(error);
            EXPECT_EQ(dialog.GetStatusTextLength(), static_cast<int>(error.size()));
            dialog.SetProgressPos(7);
            return true;
        },
        [&] {
            const Dialog102 shown = ReadDialog102();
            EXPECT_EQ(shown.status, u8"에러 - 잘못된 인수 입니다. 확인 해 주십시오.");
            ExpectDialog102Fonts("later text");
            ExpectDialog102Places();
            EXPECT_DOUBLE_EQ(shown.barFraction, 1.0);
            SaveWindowPicture("update_window_error.png");
            dialog.SetStatusText(error + " " + error + " " + error + " " + error);
            return true;
        },
        [&] {
            // A text too long for the box wraps onto a second line, no further.
            EXPECT_EQ(ReadDialog102().statusLines, 2);
            ExpectDialog102Places();
            dialog.PostClose();
            return true;
        },
    });
    handler.onInit = [&] {
        dialog.SetStatusText("잠시만 기다려 주십시오.");  // CP949, as the logic sends it
        dialog.SetProgressRange(0, 7);
        dialog.SetProgressPos(3);
    };
    EXPECT_EQ(RunModal(dialog), res::IDCANCEL);
    EXPECT_TRUE(handler.Finished());
    EXPECT_FALSE(UpdateWindowOpen()) << "the window is gone after DoModal";
    ExpectWindowGone();
}

// What is set before the window exists shows once it does.
TEST(UpdateWindow, ShowsWhatWasSetBeforeItsStart) {
    auto window = platform::MakeUpdateWindow();
    platform::IModalUpdateWindow& dialog = *window;
    dialog.SetStatusText("설치 준비 중 입니다.");
    dialog.SetProgressRange(0, 7);
    dialog.SetProgressPos(4);
    dialog.SetProgressText("1.0 MB / 2.0 MB");
    ScriptedHandler handler(dialog, {
        UpdateWindowShown,
        [&] {
            const Dialog102 shown = ReadDialog102();
            EXPECT_EQ(shown.status, u8"설치 준비 중 입니다.");
            EXPECT_DOUBLE_EQ(shown.barFraction, 4.0 / 7.0);
            EXPECT_EQ(shown.barText, "1.0 MB / 2.0 MB");
            dialog.PostClose();
            return true;
        },
    });
    EXPECT_EQ(RunModal(dialog), res::IDCANCEL);
    EXPECT_TRUE(handler.Finished());
}

// The bar shows its own text over itself, and the layout stays dialog 102's.
TEST(UpdateWindow, ShowsTheBarsTextOnTheBar) {
    auto window = platform::MakeUpdateWindow();
    platform::IModalUpdateWindow& dialog = *window;
    std::vector<unsigned> plain;
    ScriptedHandler handler(dialog, {
        UpdateWindowShown,
        [&] {
            plain = DrawnBar();
            dialog.SetProgressText("12.3 MB / 256.0 MB · 5.1 MB/s");  // CP949
            return true;
        },
        [&] {
            EXPECT_EQ(ReadDialog102().barText, u8"12.3 MB / 256.0 MB · 5.1 MB/s");
            ExpectDialog102Places();
            ExpectBarTextDrawnOver(plain);
            SaveWindowPicture("update_window_bar_text.png");
            dialog.SetProgressText("");
            return true;
        },
        [&] {
            EXPECT_EQ(ReadDialog102().barText, "");
            ExpectDialog102Places();
            EXPECT_EQ(DrawnBar(), plain) << "the text stays drawn";
            dialog.PostClose();
            return true;
        },
    });
    handler.onInit = [&] {
        dialog.SetStatusText("최신 버전을 다운로드 중 입니다.");
        dialog.SetProgressRange(0, 7);
        dialog.SetProgressPos(2);
    };
    EXPECT_EQ(RunModal(dialog), res::IDCANCEL);
    EXPECT_TRUE(handler.Finished());
}

}  // namespace
