// The update's own handler on the real Win32 window: what a wrong command
// line shows, and the About item through the handler.

// Before <windows.h>: res/resource.h names IDOK and IDCANCEL itself, which
// <windows.h> makes macros.
#include "app/updater_dialog.h"

#include <windows.h>

#include <exception>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/scripted_handler.h"
#include "platform/win32_shown_window.h"
#include "platform/win32_update_window.h"
#include "support/log_tail.h"
#include "support/temp_folder.h"

namespace {

// The update's handler behind the script's: its init, ticks, commands and
// close requests, and what the window caught.
void Forward(ScriptedHandler& script, CVelmoraUpdaterDlg& update) {
    script.onInit = [&update] { update.OnInitDialog(); };
    script.onTimer = [&update](unsigned id) { update.OnTimer(id); };
    script.onSysCommand = [&update](unsigned id) { update.OnSysCommand(id); };
    script.onCloseRequest = [&update] { return update.OnCloseRequest(); };
    script.onUncaught = [&update](std::exception_ptr caught) { update.OnUncaught(caught); };
}

struct WrongArguments {
    const char* name;
    std::vector<std::string> arguments;  // after the program's name
};

void PrintTo(const WrongArguments& row, std::ostream* out) { *out << row.name; }

class Win32UpdateWindowArguments : public ::testing::TestWithParam<WrongArguments> {};

// The error stays on the status line, the bar empty, and no step starts:
// a second and more after the start the window shows the same.
TEST_P(Win32UpdateWindowArguments, ShowTheErrorAndStartNothing) {
    std::vector<std::string> arguments = {"VelmoraUpdater.exe"};
    for (const std::string& argument : GetParam().arguments) arguments.push_back(argument);
    TempFolder app;
    PrivateLog log;
    platform::Win32UpdateWindow dialog;
    CVelmoraUpdaterDlg update(dialog, arguments, app.path() + "\\VelmoraUpdater.exe", log.logger);
    ULONGLONG shownAt = 0;
    bool checked = false;
    ScriptedHandler handler(dialog, {
        [&] {
            HWND window = InspectUpdateWindow().window;
            if (window == nullptr) return false;
            shownAt = GetTickCount64();
            return true;
        },
        [&] {
            if (GetTickCount64() - shownAt < 1500) return false;  // the step timer's 1000 ms and more
            const ShownUpdateWindow shown = InspectUpdateWindow();
            EXPECT_EQ(shown.status.text, u8"에러 - 잘못된 인수 입니다. 확인 해 주십시오.");
            EXPECT_EQ(shown.rangeLow, 0);
            EXPECT_EQ(shown.rangeHigh, 7);
            EXPECT_EQ(shown.position, 0);
            EXPECT_EQ(update.Job().step, STEP_IDLE);
            checked = true;
            PostMessageW(shown.window, WM_KEYDOWN, VK_ESCAPE, 0);
            return true;
        },
        [] { return false; },  // waits for the run to end
    });
    Forward(handler, update);
    EXPECT_EQ(RunModal(dialog), 2);
    EXPECT_TRUE(checked);
    const std::vector<std::string> lines = log.tail.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("에러 - 잘못된 인수 입니다. 확인 해 주십시오."), std::string::npos) << lines[0];
}

const WrongArguments kWrongArguments[] = {
    {"None", {}},
    {"One", {"http://127.0.0.1:1/"}},
    {"Three", {"http://127.0.0.1:1/", "app.exe", "more"}},
    {"EmptyAddress", {"", "app.exe"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, Win32UpdateWindowArguments, ::testing::ValuesIn(kWrongArguments),
                         [](const ::testing::TestParamInfo<WrongArguments>& row) {
                             return std::string(row.param.name);
                         });

// The system menu's About item reaches the update's handler, which opens the
// About box over the window.
TEST(Win32UpdateWindowAbout, OpensThroughTheUpdatesHandler) {
    TempFolder app;
    PrivateLog log;
    platform::Win32UpdateWindow dialog;
    CVelmoraUpdaterDlg update(dialog, {"VelmoraUpdater.exe"}, app.path() + "\\VelmoraUpdater.exe", log.logger);
    HWND window = nullptr;
    ScriptedHandler handler(dialog, {
        [&] {
            window = InspectUpdateWindow().window;
            if (window == nullptr) return false;
            const std::vector<ShownMenuItem> menu = InspectUpdateWindow().systemMenu;
            EXPECT_FALSE(menu.empty());
            if (!menu.empty()) PostMessageW(window, WM_SYSCOMMAND, menu.back().id, 0);
            return true;
        },
        [&] {
            const ShownAboutBox about = InspectAboutBox();
            if (about.window == nullptr) return false;
            EXPECT_EQ(about.owner, window);
            PostMessageW(about.window, WM_KEYDOWN, VK_ESCAPE, 0);
            return true;
        },
        [&] {
            if (InspectAboutBox().window != nullptr) return false;
            dialog.PostClose();
            return true;
        },
    });
    Forward(handler, update);
    EXPECT_EQ(RunModal(dialog), 2);
    EXPECT_TRUE(handler.Finished());
    EXPECT_EQ(handler.sysCommands, std::vector<unsigned>{16});
}

}  // namespace
