// From the command line and the executable's path to the update job.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/window_texts.h"
#include "app/updater_dialog.h"
#include "fake_window.h"
#include "support/log_tail.h"

namespace {

using res::Text;

std::string Shown(Text id) { return res::WindowText(id); }

// The size test must come first: for an end longer than text the subtraction would wrap around,
// and compare would throw std::out_of_range instead of giving false.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct ArgumentCase {
    const char* name;
    // Element 0 stands for the program's own name, so a valid row has three elements: name,
    // address, target program.
    std::vector<std::string> arguments;
    std::string serverHost;  // empty: invalid
};
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class Arguments : public testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, GiveTheHostOrTheInvalidArgumentError) {
    const ArgumentCase& c = GetParam();
    FakeWindow window;
    PrivateLog log;
    CVelmoraUpdaterDlg dialog(window, c.arguments, "/opt/app/VelmoraUpdater", log.logger);
    EXPECT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(window.statusHistory.front(), Shown(Text::PleaseWait));
    EXPECT_EQ(window.rangeLow, 0);
    EXPECT_EQ(window.rangeHigh, 7);
    const std::vector<std::string> lines = log.tail.Lines();
    if (c.serverHost.empty()) {
        EXPECT_EQ(window.status, std::string(Shown(Text::ErrorPrefix)) + Shown(Text::InvalidArguments));
        EXPECT_FALSE(window.timerArmed);
        EXPECT_TRUE(window.positions.empty());
        EXPECT_EQ(dialog.Job().step, STEP_IDLE);
        ASSERT_EQ(lines.size(), 1u);  // the error, not the waiting text
        EXPECT_EQ(lines[0].rfind("[ERROR] ", 0), 0u);
        EXPECT_NE(lines[0].find("[CVelmoraUpdaterDlg::showError:"), std::string::npos);
    } else {
        EXPECT_EQ(dialog.Job().serverHost, c.serverHost);
        EXPECT_EQ(dialog.Job().serverUrl, c.arguments[1]);
        EXPECT_EQ(dialog.Job().targetProgram, c.arguments[2]);
        EXPECT_EQ(dialog.Job().step, STEP_QUERY_VERSION);
        EXPECT_EQ(window.positions, std::vector<int>{0});
        EXPECT_TRUE(window.timerArmed);
        EXPECT_TRUE(lines.empty());  // the waiting text is shown, not logged
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    testing::Values(ArgumentCase{"none", {"u"}, ""}, ArgumentCase{"one", {"u", "http://h/"}, ""},
                    ArgumentCase{"three", {"u", "http://h/", "a", "b"}, ""},
                    ArgumentCase{"empty_address", {"u", "", "a"}, ""},
                    ArgumentCase{"no_double_slash", {"u", "h:1/x", "a"}, ""},
                    ArgumentCase{"port_and_path", {"u", "p://h:1/x/y", "a"}, "h:1"},
                    ArgumentCase{"slash", {"u", "p://h/", "a"}, "h"},
                    ArgumentCase{"bare_host", {"u", "p://h", "a"}, "h"},
                    ArgumentCase{"bare_port", {"u", "p://h:1", "a"}, "h:1"},
                    ArgumentCase{"other_scheme", {"u", "ftp://h:21/", "sub\\app.exe"}, "h:21"},
                    ArgumentCase{"empty_program", {"u", "http://h/", ""}, "h"}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

TEST(Arguments, FoldersComeFromTheExecutablePath) {
    FakeWindow window;
    PrivateLog log;
    CVelmoraUpdaterDlg dialog(window, {"u", "http://h/", "a"}, "/A/B/U", log.logger);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Job().appFolder, "/A/B");
    // The work folder is joined with a single backslash even when the executable's path uses
    // slashes.
    EXPECT_EQ(dialog.Job().workFolder, "/A/B\\PatchTemp");
}

TEST(Arguments, PublicKeyComesFromTheSettingsBesideTheExecutable) {
    FakeWindow window;
    TempFolder app;
    PrivateLog log;
    // Written before the dialog is built, so the settings are in place whenever it reads them. The
    // executable itself is never created; only its folder matters.
    app.Write("Kestrune.ini", "[UPDATE]\r\nPUBLIC_KEY=RWSkey\r\n");
    CVelmoraUpdaterDlg dialog(window, {"u", "http://h/", "a"}, app / "VelmoraUpdater", log.logger);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Job().publicKey, "RWSkey");
}

TEST(Arguments, ReportingLogsPercentSignsAsData) {
    FakeWindow window;
    PrivateLog log;
    CVelmoraUpdaterDlg dialog(window, {"u"}, "/A/U", log.logger);
    dialog.showMessage("a%20b%s%d");
    dialog.showError("%n");
    EXPECT_EQ(window.status, std::string(Shown(Text::ErrorPrefix)) + "%n");
    const std::vector<std::string> lines = log.tail.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(EndsWith(lines[0], "] : a%20b%s%d")) << lines[0];
    EXPECT_TRUE(EndsWith(lines[1], std::string("] : ") + Shown(Text::ErrorPrefix) + "%n")) << lines[1];
}

}  // namespace
