// What a screen reader finds in the update window, read over AT-SPI by a
// separate process.

#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/gtk_update_window.h"
#include "scripted_handler.h"
#include "window_driver.h"
#include "x_tools.h"

namespace {

// Python with the bridge starts in well under a second on an idle machine.
constexpr int kReaderSeconds = 8;

// Lines "depth|role|name|value" of the reader's output.
bool HasObject(const std::string& tree, const std::string& role, const std::string& name,
               const std::string& value = "") {
    std::istringstream lines(tree);
    std::string line;
    const std::string wanted = "|" + role + "|" + name + "|" + value;
    while (std::getline(lines, line)) {
        if (line.size() >= wanted.size() &&
            line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0) {
            return true;
        }
    }
    return false;
}

TEST(UpdateWindowAccessibility, ShowsTheTextsTheBarAndTheStatusLine) {
    const std::string here = __FILE__;  // the reader lies beside this file
    const std::string reader = here.substr(0, here.rfind('/')) + "/read_accessible.py " +
                               std::to_string(getpid());
    platform::GtkUpdateWindow dialog;
    std::unique_ptr<BackgroundCommand> reading;
    int attempts = 0;
    std::string tree;
    ScriptedHandler handler(dialog, {
        UpdateWindowShown,
        [&] {
            if (reading && !reading->Done()) return false;
            // The bridge registers the window a moment after it shows.
            if (reading && reading->TimedOut()) ADD_FAILURE() << "the reader hung: " << reading->Output();
            if (reading && reading->ExitCode() == 0) {
                tree = reading->Output();
                return true;
            }
            if (++attempts > 20) {
                ADD_FAILURE() << "no accessible application: " << (reading ? reading->Output() : "");
                return true;
            }
            reading = std::make_unique<BackgroundCommand>("/usr/bin/python3 " + reader,
                                                          "accessible_tree.txt", kReaderSeconds);
            return false;
        },
        [&] {
            dialog.PostClose();
            return true;
        },
    });
    handler.onInit = [&] {
        dialog.SetStatusText("잠시만 기다려 주십시오.");  // CP949
        dialog.SetProgressRange(0, 7);
        dialog.SetProgressPos(7);
    };
    EXPECT_EQ(RunModal(dialog), 2);
    SCOPED_TRACE(tree);
    EXPECT_TRUE(HasObject(tree, "frame", "Kestrune"));
    EXPECT_TRUE(HasObject(tree, "progress bar", u8"설치된 프로그램을 최신 버전으로 업데이트 중입니다.", "1"));
    EXPECT_TRUE(HasObject(tree, "status bar", u8"잠시만 기다려 주십시오."));
    EXPECT_TRUE(HasObject(tree, "label", u8"설치된 프로그램을 최신 버전으로 업데이트 중입니다.\\n"
                                         u8"잠시만 기다려 주십시오."));
}

}  // namespace
