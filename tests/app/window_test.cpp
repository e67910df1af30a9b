// The real update window under a display of its own: its look, its texts,
// and how its modal run ends.

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/scripted_handler.h"
#include "app/x_session.h"
#include "app/x_tools.h"
#include "platform/update_dialog.h"

namespace {

// Once for the binary: window_menu_test.cpp runs under the same display.
const auto* const kSession = ::testing::AddGlobalTestEnvironment(new XSession);

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Dialog 102 in pixels: dialog units times 7/4 across and 15/8 down.
constexpr platform::ShownBox kContents{0, 0, 485, 182};
constexpr platform::ShownBox kProgress{12, 98, 460, 19};
constexpr platform::ShownBox kStatus{12, 126, 460, 43};
constexpr platform::ShownBox kLogo{12, 13, 64, 64};  // the bitmap's own size
constexpr platform::ShownBox kHeading{91, 21, 382, 60};

void ExpectBox(const platform::ShownBox& shown, const platform::ShownBox& expected,
               const char* what) {
    EXPECT_EQ(shown.x, expected.x) << what;
    EXPECT_EQ(shown.y, expected.y) << what;
    EXPECT_EQ(shown.width, expected.width) << what;
    EXPECT_EQ(shown.height, expected.height) << what;
}

// NanumGothic Bold at 12 px inks about 1.3 times as much as its regular face;
// a bold lost on the way to the screen gives about 1.
constexpr double kBoldInkGain = 1.15;

// Bold 12 px, asked for as 굴림체 and drawn with it or with NanumGothic (named
// 나눔고딕 in a Korean locale). The requested weight alone proves nothing:
// every run must be drawn with a face that is bold itself, and the label
// as it draws must carry clearly more ink than its text in the regular weight.
void ExpectStatusFont(const platform::ShownText& text, const char* what) {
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

TEST(UpdateWindow, ShowsDialog102WithItsTextsFontsAndPlaces) {
    platform::UpdateDialog dialog;
    std::string window;
    const std::string error = "에러 - 잘못된 인수 입니다. 확인 해 주십시오.";  // CP949
    ScriptedHandler handler(dialog, {
        FindUpdateWindow(window),
        [&] {
            EXPECT_EQ(RunCommand("xdotool getwindowname " + window), "Kestrune");
            const platform::ShownWindow shown = dialog.Inspect();
            EXPECT_EQ(shown.title, "Kestrune");
            ExpectBox(shown.contents, kContents, "window");
            ExpectBox(shown.progress, kProgress, "progress bar");
            ExpectBox(shown.status.box, kStatus, "status line");
            ExpectBox(shown.logo, kLogo, "logo");
            ExpectBox(shown.heading.box, kHeading, "heading");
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
            const platform::ShownWindow shown = dialog.Inspect();
            EXPECT_EQ(shown.status.text, u8"에러 - 잘못된 인수 입니다. 확인 해 주십시오.");
            ExpectStatusFont(shown.status, "status line, later text");
            ExpectBox(shown.status.box, kStatus, "status line, later text");
            EXPECT_DOUBLE_EQ(shown.progressFraction, 1.0);
            EXPECT_TRUE(SaveScreenshot(window, "update_window_error.png"));
            dialog.SetStatusText(error + " " + error + " " + error + " " + error);
            return true;
        },
        [&] {
            // A text too long for the box wraps onto a second line, no further.
            const platform::ShownWindow shown = dialog.Inspect();
            EXPECT_EQ(shown.status.lines, 2);
            ExpectBox(shown.status.box, kStatus, "status line, long text");
            dialog.PostClose();
            return true;
        },
    });
    handler.onInit = [&] {
        dialog.SetStatusText("잠시만 기다려 주십시오.");  // CP949, as the logic sends it
        dialog.SetProgressRange(0, 7);
        dialog.SetProgressPos(3);
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(handler.Finished());
    EXPECT_TRUE(dialog.Inspect().title.empty()) << "the window is gone after DoModal";
}

// The bar's own text sits inside the bar's box: the layout stays dialog 102's.
TEST(UpdateWindow, ShowsTheBarsTextInsideTheBar) {
    platform::UpdateDialog dialog;
    std::string window;
    ScriptedHandler handler(dialog, {
        FindUpdateWindow(window),
        [&] {
            dialog.SetProgressText("12.3 MB / 256.0 MB · 5.1 MB/s");  // CP949
            return true;
        },
        [&] {
            const platform::ShownWindow shown = dialog.Inspect();
            EXPECT_EQ(shown.progressText, u8"12.3 MB / 256.0 MB · 5.1 MB/s");
            ExpectBox(shown.progress, kProgress, "progress bar with its text");
            ExpectBox(shown.status.box, kStatus, "status line");
            EXPECT_TRUE(SaveScreenshot(window, "update_window_bar_text.png"));
            dialog.SetProgressText("");
            return true;
        },
        [&] {
            const platform::ShownWindow shown = dialog.Inspect();
            EXPECT_EQ(shown.progressText, "");
            ExpectBox(shown.progress, kProgress, "progress bar without text");
            dialog.PostClose();
            return true;
        },
    });
    handler.onInit = [&] {
        dialog.SetStatusText("최신 버전을 다운로드 중 입니다.");
        dialog.SetProgressRange(0, 7);
        dialog.SetProgressPos(2);
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(handler.Finished());
}

TEST(UpdateWindow, KeepsTheStatusTextsByteLength) {
    platform::UpdateDialog dialog;
    EXPECT_EQ(dialog.GetStatusTextLength(), 6) << "\"Static\" until a text is set";
    dialog.SetStatusText("설치 준비 중 입니다.");  // CP949: two bytes a syllable
    EXPECT_EQ(dialog.GetStatusTextLength(), static_cast<int>(strlen("설치 준비 중 입니다.")));
    dialog.SetStatusText("");
    EXPECT_EQ(dialog.GetStatusTextLength(), 0);
}

// A close posted from a tick waits until the tick is over, and no tick
// follows it, even one that is already due.
TEST(UpdateWindow, CloseFromATickEndsTheRunAfterThatTick) {
    platform::UpdateDialog dialog;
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
            openAfterPost = dialog.Inspect().title == "Kestrune";
            dialog.SetTimer(ScriptedHandler::kScriptTimer, 0);
            closed = true;
            return false;  // keeps the script timer armed
        },
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(openAfterPost);
    EXPECT_EQ(ticksAfterClose, 0);
    EXPECT_EQ(handler.Ticks(), 2);
}

// Like a window timer, a timer fires until it is killed, also from another
// timer's tick; arming it again restarts it.
TEST(UpdateWindow, TimerTicksUntilKilled) {
    constexpr unsigned kOther = 5;
    platform::UpdateDialog dialog;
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
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_GE(ticksWhenKilled, 3);
    EXPECT_EQ(otherTicks, ticksWhenKilled);
}

// Each row: how the user ends the run, and the run's result.
struct Ending {
    const char* name;
    const char* keys;  // xdotool key names; null for the close box
    int result;
};
constexpr Ending kEndings[] = {
    {"Escape", "Escape", IDCANCEL},
    {"Enter", "Return", IDOK},
    {"KeypadEnter", "KP_Enter", IDOK},
    {"CloseBox", nullptr, IDCANCEL},
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class UpdateWindowEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(UpdateWindowEnding, EndsTheModalRun) {
    const Ending& ending = GetParam();
    platform::UpdateDialog dialog;
    std::string window;
    bool sent = false;
    ScriptedHandler handler(dialog, {
        FindUpdateWindow(window),
        [&] {
            if (ending.keys == nullptr) {
                SendCloseBox(window);
            } else {
                if (!FocusWindow(window)) return false;
                XdoTool(std::string("key ") + ending.keys);
            }
            sent = true;
            return true;
        },
        [] { return false; },  // waits for the run to end
    });
    EXPECT_EQ(dialog.DoModal(), ending.result);
    EXPECT_TRUE(sent);
}

INSTANTIATE_TEST_SUITE_P(Ways, UpdateWindowEnding, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& row) {
                             return std::string(row.param.name);
                         });

// Dialog 102 has no layout rules: a larger window leaves every control where
// it was. The window gets no smaller than the dialog, so nothing is cut off.
TEST(UpdateWindow, ResizingMovesNoControl) {
    struct Resize {
        const char* asked;  // xdotool windowsize arguments
        const char* got;    // the window's size afterwards
    };
    constexpr Resize kResizes[] = {
        {"800 500", "800x500"},
        {"300 120", "485x182"},
        {"485 400", "485x400"},
    };
    platform::UpdateDialog dialog;
    std::string window;
    std::vector<ScriptedHandler::Action> script = {FindUpdateWindow(window)};
    for (const Resize& resize : kResizes) {
        script.push_back([&window, resize] {
            XdoTool("windowsize " + window + " " + resize.asked);
            return true;
        });
        int settled = 0;
        script.push_back([&, resize, settled]() mutable {
            // The server has the new size at once, the window a moment later.
            const platform::ShownWindow shown = dialog.Inspect();
            const std::string size =
                std::to_string(shown.contents.width) + "x" + std::to_string(shown.contents.height);
            if (size != resize.got || ++settled < 3) return false;
            SCOPED_TRACE(resize.asked);
            EXPECT_NE(RunCommand("xdotool getwindowgeometry " + window).find(resize.got),
                      std::string::npos);
            ExpectBox(shown.progress, kProgress, "progress bar");
            ExpectBox(shown.status.box, kStatus, "status line");
            ExpectBox(shown.logo, kLogo, "logo");
            ExpectBox(shown.heading.box, kHeading, "heading");
            return true;
        });
    }
    script.push_back([&] {
        EXPECT_TRUE(SaveScreenshot(window, "update_window_resized.png"));
        dialog.PostClose();
        return true;
    });
    ScriptedHandler handler(dialog, std::move(script));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(handler.Finished());
}

}  // namespace
