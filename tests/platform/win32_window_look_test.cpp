// The real Win32 update window: its controls read back by id, its texts,
// font and icons.

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32_update_window.h"
#include "scripted_handler.h"
#include "win32_shown_window.h"
#include "window_driver.h"

namespace {

// The result each test here expects from RunModal, the same value as IDCANCEL, because each run
// ends through PostClose in its last step. The steps run while RunModal does: one that returns
// false is tried again on a later tick, one that returns true lets the script go on.
constexpr int kCancel = 2;

// Bold 12 px 굴림체, swiss family with the default pitch, any character set.
void ExpectStatusFont(const ShownText& text, const char* what) {
    EXPECT_EQ(text.font.face, u8"굴림체") << what;
    EXPECT_EQ(text.font.height, 12) << what;
    EXPECT_EQ(text.font.weight, FW_BOLD) << what;
    // ShownFont starts charset and pitchAndFamily at -1, so a font that was never read cannot
    // match DEFAULT_CHARSET (1) here or FF_SWISS | DEFAULT_PITCH (32) below.
    EXPECT_EQ(text.font.charset, DEFAULT_CHARSET) << what;
    EXPECT_EQ(text.font.pitchAndFamily, FF_SWISS | DEFAULT_PITCH) << what;
}

TEST(Win32UpdateWindow, ShowsDialog102WithItsTextsFontAndPlaces) {
    platform::Win32UpdateWindow dialog;
    // Kept outside the steps, because the handle is needed once more after the window is gone.
    HFONT statusFont = nullptr;
    const std::string error = "에러 - 잘못된 인수 입니다. 확인 해 주십시오.";  // CP949
    ScriptedHandler handler(dialog, {
        [&] {
            const ShownUpdateWindow shown = InspectUpdateWindow();
            // Not up yet: try again later. The check comes first, since the expectations below
            // would all fail on an empty result.
            if (shown.window == nullptr) return false;
            EXPECT_EQ(shown.title, "Kestrune");
            ExpectDialog102Places();
            EXPECT_EQ(shown.heading.text, u8"설치된 프로그램을 최신 버전으로 업데이트 중입니다.\n"
                                          u8"잠시만 기다려 주십시오.");
            // The text has one line break, so 2 drawn lines mean that neither half wraps in its
            // box.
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
            // The icon fields are null when nothing was read, so a failed load would match them
            // and the three checks below would pass for nothing.
            EXPECT_NE(icon, nullptr);
            EXPECT_EQ(shown.bigIcon, icon);
            EXPECT_EQ(shown.smallIcon, icon);
            EXPECT_EQ(shown.dragIcon, icon);
            statusFont = shown.statusFont;
            return true;
        },
        [&] {
            dialog.SetStatusText(error);
            // The length is in CP949 bytes: 17 Hangul syllables of two bytes and 10 ASCII
            // characters make 44, though the text has only 27 characters.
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
    // Has to be set before RunModal, which does not return until the window has closed. The first
    // step then finds the range 0 to 7 and position 3 from here.
    handler.onInit = [&] {
        dialog.SetStatusText("잠시만 기다려 주십시오.");  // CP949, as the logic sends it
        dialog.SetProgressRange(0, 7);
        dialog.SetProgressPos(3);
    };
    EXPECT_EQ(RunModal(dialog), kCancel);
    // Most checks sit inside the steps, so a run that ended early would skip them without failing.
    EXPECT_TRUE(handler.Finished());
    EXPECT_EQ(InspectUpdateWindow().window, nullptr) << "the window is gone after DoModal";
    // GetObjectType gives 0 for a null handle too, so the next check means something only if a
    // font was really seen.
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
    // There is no onInit here, so what the step reads can only come from the calls above.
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
    // The bar's pixels without text, shared by the steps: the first fills it, the later two
    // compare with it.
    std::vector<COLORREF> plain;
    ScriptedHandler handler(dialog, {
        [&] {
            const ShownUpdateWindow shown = InspectUpdateWindow();
            if (shown.window == nullptr) return false;
            // Has to be taken before the text is set. Range and position stay at 7 and 2 for the
            // whole run, so a later difference comes from the text.
            plain = DrawnPixels(GetDlgItem(shown.window, 1001));
            dialog.SetProgressText("12.3 MB / 256.0 MB · 5.1 MB/s");  // CP949
            return true;
        },
        [&] {
            const ShownUpdateWindow shown = InspectUpdateWindow();
            // The middle dot is not ASCII, so a match also shows that the CP949 bytes were
            // converted properly.
            EXPECT_EQ(shown.progressText, u8"12.3 MB / 256.0 MB · 5.1 MB/s");
            ExpectDialog102Places();
            const std::vector<COLORREF> drawn = DrawnPixels(GetDlgItem(shown.window, 1001));
            EXPECT_EQ(drawn.size(), plain.size());
            size_t changed = 0;
            // Each differing pixel adds 1. The size check above does not stop the step, so the
            // loop keeps within both vectors.
            for (size_t i = 0; i < drawn.size() && i < plain.size(); ++i) changed += drawn[i] != plain[i];
            EXPECT_GT(changed, 50u) << "the text is not drawn on the bar";
            dialog.SetProgressText("");
            return true;
        },
        [&] {
            const ShownUpdateWindow shown = InspectUpdateWindow();
            EXPECT_EQ(shown.progressText, "");
            // Every pixel has to be back, not just most of them: one left over from the text fails
            // the comparison.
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

}  // namespace
