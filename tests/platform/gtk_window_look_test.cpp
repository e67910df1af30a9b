// The real GTK update window under a display of its own: its look, its
// texts and their fonts.

#include <string>

#include <gtest/gtest.h>

#include "platform/gtk_update_window.h"
#include "scripted_handler.h"
#include "shown_window.h"
#include "window_driver.h"
#include "x_tools.h"

namespace {

constexpr int IDCANCEL = 2;

// Dialog 102 in pixels: dialog units times 7/4 across and 15/8 down.
constexpr ShownBox kContents{0, 0, 485, 182};

// NanumGothic Bold at 12 px inks about 1.3 times as much as its regular face;
// a bold lost on the way to the screen gives about 1.
constexpr double kBoldInkGain = 1.15;

// Bold 12 px, asked for as 굴림체 and drawn with it or with NanumGothic (named
// 나눔고딕 in a Korean locale). The requested weight alone proves nothing:
// every run must be drawn with a face that is bold itself, and the label
// as it draws must carry clearly more ink than its text in the regular weight.
void ExpectStatusFont(const ShownText& text, const char* what) {
    EXPECT_EQ(text.requestedFamilies.rfind(u8"굴림체,NanumGothic", 0), 0u)
        << what << ": " << text.requestedFamilies;
    EXPECT_TRUE(text.family == "NanumGothic" || text.family == u8"나눔고딕" ||
                text.family == u8"굴림체")
        << what << ": " << text.family;
    EXPECT_EQ(text.weight, 700) << what;
    EXPECT_GE(text.faceWeight, 700) << what << ": drawn with a face that is not bold";
    EXPECT_GT(text.inkOverRegular, kBoldInkGain) << what << ": drawn no darker than regular";
    EXPECT_EQ(text.pixelSize, 12) << what;
}

// Waits for the window to be mapped and remembers its X id.
ScriptedHandler::Action FindUpdateWindow(std::string& id) {
    return [&id] {
        id = FindWindow("Kestrune");
        return !id.empty();
    };
}

TEST(GtkUpdateWindow, ShowsDialog102WithItsTextsFontsAndPlaces) {
    platform::GtkUpdateWindow dialog;
    std::string window;
    const std::string error = "에러 - 잘못된 인수 입니다. 확인 해 주십시오.";  // CP949
    ScriptedHandler handler(dialog, {
        FindUpdateWindow(window),
        [&] {
            EXPECT_EQ(RunCommand("xdotool getwindowname " + window), "Kestrune");
            const ShownWindow shown = InspectUpdateWindow();
            EXPECT_EQ(shown.title, "Kestrune");
            ExpectBox(shown.contents, kContents, "window");
            ExpectDialog102Places();
            EXPECT_EQ(shown.heading.text, u8"설치된 프로그램을 최신 버전으로 업데이트 중입니다.\n"
                                          u8"잠시만 기다려 주십시오.");
            EXPECT_EQ(shown.heading.lines, 2);
            EXPECT_EQ(shown.status.text, u8"잠시만 기다려 주십시오.");
            EXPECT_EQ(shown.status.lines, 1);
            ExpectStatusFont(shown.heading, "heading");
            ExpectStatusFont(shown.status, "status line");
            EXPECT_DOUBLE_EQ(shown.progressFraction, 3.0 / 7.0);
            EXPECT_TRUE(SaveScreenshot(window, "update_window.png"));
            return true;
        },
        [&] {
            dialog.SetStatusText(error);
            EXPECT_EQ(dialog.GetStatusTextLength(), static_cast<int>(error.size()));
            dialog.SetProgressPos(7);
            return true;
        },
        [&] {
            const ShownWindow shown = InspectUpdateWindow();
            EXPECT_EQ(shown.status.text, u8"에러 - 잘못된 인수 입니다. 확인 해 주십시오.");
            ExpectStatusFont(shown.status, "status line, later text");
            ExpectDialog102Places();
            EXPECT_DOUBLE_EQ(shown.progressFraction, 1.0);
            EXPECT_TRUE(SaveScreenshot(window, "update_window_error.png"));
            dialog.SetStatusText(error + " " + error + " " + error + " " + error);
            return true;
        },
        [&] {
            // A text too long for the box wraps onto a second line, no further.
            const ShownWindow shown = InspectUpdateWindow();
            EXPECT_EQ(shown.status.lines, 2);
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
    EXPECT_EQ(RunModal(dialog), IDCANCEL);
    EXPECT_TRUE(handler.Finished());
    EXPECT_TRUE(InspectUpdateWindow().title.empty()) << "the window is gone after DoModal";
}

// The bar's own text sits inside the bar's box: the layout stays dialog 102's.
TEST(GtkUpdateWindow, ShowsTheBarsTextInsideTheBar) {
    platform::GtkUpdateWindow dialog;
    std::string window;
    ScriptedHandler handler(dialog, {
        FindUpdateWindow(window),
        [&] {
            dialog.SetProgressText("12.3 MB / 256.0 MB · 5.1 MB/s");  // CP949
            return true;
        },
        [&] {
            const ShownWindow shown = InspectUpdateWindow();
            EXPECT_EQ(shown.progressText, u8"12.3 MB / 256.0 MB · 5.1 MB/s");
            ExpectDialog102Places();
            EXPECT_TRUE(SaveScreenshot(window, "update_window_bar_text.png"));
            dialog.SetProgressText("");
            return true;
        },
        [&] {
            const ShownWindow shown = InspectUpdateWindow();
            EXPECT_EQ(shown.progressText, "");
            ExpectDialog102Places();
            dialog.PostClose();
            return true;
        },
    });
    handler.onInit = [&] {
        dialog.SetStatusText("최신 버전을 다운로드 중 입니다.");
        dialog.SetProgressRange(0, 7);
        dialog.SetProgressPos(2);
    };
    EXPECT_EQ(RunModal(dialog), IDCANCEL);
    EXPECT_TRUE(handler.Finished());
}

}  // namespace
