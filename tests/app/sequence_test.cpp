// The step sequence driven tick by tick through a fake window and fake steps
// that keep the real steps' contracts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/status_texts.h"
#include "app/updater_dialog.h"
#include "fake_window.h"
#include "support/log_tail.h"
#include "steps/install_texts.h"

namespace {

const char NETWORK_ERROR[] = "네트워크 오류입니다. 네트워크 상태를 확인해 주세요. (Cannot connect)";
const char OUT_OF_MEMORY[] = "bad allocation";

struct Scenario {
    const char* name;
    std::pair<std::string, std::string> package{"", "pkg.zip"};
    bool networkFails = false;
    bool downloadThrows = false;
    bool folderMissing = false;
    bool copyFails = false;
};

// Keeps each real step's contract towards the sequencer.
struct FakeSteps : IUpdateSteps {
    FakeSteps(IStepHost& host, const Scenario& scenario) : host(host), scenario(scenario) {}
    IStepHost& host;
    Scenario scenario;
    std::vector<std::string> calls;

    std::pair<std::string, std::string> QueryVersion(const std::string& target) override {
        calls.push_back("query " + target);
        if (scenario.networkFails) {
            host.showError(NETWORK_ERROR);
            return {};
        }
        return scenario.package;
    }
    void PrepareWorkFolder() override {
        calls.push_back("prepare");
        host.AdvanceTo(STEP_DOWNLOAD);
    }
    void DownloadPackage(const std::string& folder, const std::string& file,
                         const std::string&) override {
        calls.push_back("download " + folder + "|" + file);
        if (scenario.downloadThrows) {
            host.showError(OUT_OF_MEMORY);
            return;
        }
        host.AdvanceTo(STEP_UNPACK);
    }
    void UnpackPackage() override {
        calls.push_back("unpack");
        host.AdvanceTo(STEP_INSTALL);
    }
    void InstallFiles() override {
        calls.push_back("install");
        if (scenario.folderMissing) {
            host.showError(TEXT_NOT_DOWNLOADED);
            return;
        }
        if (scenario.copyFails) host.showError(TEXT_NOT_DOWNLOADED);
        host.AdvanceTo(STEP_CLEANUP);
    }
    void RemoveWorkFolder() override {
        calls.push_back("remove");
        host.AdvanceTo(STEP_FINISH);
    }
    void LaunchTargetAndClose() override {
        calls.push_back("launch");
        host.PostClose();
    }
};

struct UpdateRun {
    explicit UpdateRun(const Scenario& scenario)
        : dialog(window, {"VelmoraUpdater", "http://127.0.0.1:8080/x", "app.bin"}, "/opt/app/VelmoraUpdater",
                 privateLog.logger),
          steps(dialog, scenario) {
        dialog.UseSteps(steps);
        dialog.OnInitDialog();
        // Every tick kills the timer first; only a step that wants a successor re-arms it.
        for (int tick = 0; window.timerArmed && tick < 20; ++tick) {
            EXPECT_EQ(window.timerId, IDT_STEP);
            EXPECT_EQ(window.timerDelay, STEP_DELAY_MS);
            dialog.OnTimer(IDT_STEP);
        }
        log = privateLog.tail.Lines();
    }
    PrivateLog privateLog;
    FakeWindow window;
    CVelmoraUpdaterDlg dialog;
    FakeSteps steps;
    std::vector<std::string> log;

    int LinesWith(const std::string& part) const {
        int count = 0;
        for (const std::string& line : log) count += line.find(part) != std::string::npos;
        return count;
    }
};

std::string Error(const std::string& text) { return TEXT_ERROR_PREFIX + text; }

TEST(Sequence, FullRunShowsEveryStepAndCloses) {
    UpdateRun run(Scenario{"full"});
    const std::vector<std::string> shown = {TEXT_PLEASE_WAIT, TEXT_PREPARING,  TEXT_DOWNLOADING,
                                            TEXT_UNPACKING,   TEXT_INSTALLING, TEXT_FINISHING,
                                            TEXT_DONE};
    EXPECT_EQ(run.window.statusHistory, shown);
    EXPECT_EQ(run.window.positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(run.window.rangeLow, 0);
    EXPECT_EQ(run.window.rangeHigh, 7);
    EXPECT_EQ(run.steps.calls, (std::vector<std::string>{"query app.bin", "prepare", "download |pkg.zip",
                                                         "unpack", "install", "remove", "launch"}));
    EXPECT_EQ(run.window.closeRequests, 1);
    EXPECT_FALSE(run.window.timerArmed);

    // Six information lines, one per text but the first, and nothing else.
    ASSERT_EQ(run.log.size(), 6u);
    for (size_t i = 0; i < run.log.size(); ++i) {
        const std::string expected = "[CVelmoraUpdaterDlg::showMessage:";
        EXPECT_EQ(run.log[i].rfind("[INFO]  ", 0), 0u) << run.log[i];
        EXPECT_NE(run.log[i].find(expected), std::string::npos) << run.log[i];
        const std::string end = "] : " + shown[i + 1];
        EXPECT_EQ(run.log[i].substr(run.log[i].size() - end.size()), end);
    }
}

TEST(Sequence, PackageFolderReachesTheDownload) {
    Scenario scenario{"folder"};
    scenario.package = {"v2", "pkg.zip"};
    UpdateRun run(scenario);
    EXPECT_EQ(run.steps.calls[2], "download v2|pkg.zip");
}

// Each way the sequence can end early: what stays on the status line, where
// the bar stands, which steps ran, and how many error lines were logged.
struct EarlyEnd {
    Scenario scenario;
    std::string finalStatus;
    int finalPosition;
    size_t stepsRun;
    int errorLines;
};

class SequenceEnds : public testing::TestWithParam<EarlyEnd> {};

TEST_P(SequenceEnds, LeavesTheWindowOpenWithItsText) {
    const EarlyEnd& c = GetParam();
    UpdateRun run(c.scenario);
    EXPECT_EQ(run.window.status, c.finalStatus);
    EXPECT_EQ(run.window.positions.back(), c.finalPosition);
    EXPECT_EQ(run.steps.calls.size(), c.stepsRun);
    EXPECT_EQ(run.LinesWith("[ERROR] "), c.errorLines);
    EXPECT_EQ(run.window.closeRequests, 0);
    EXPECT_FALSE(run.window.timerArmed);
}

Scenario NoPackage() {
    Scenario s{"no_package"};
    s.package = {"v2", ""};
    return s;
}
Scenario NetworkFails() {
    Scenario s{"network_fails"};
    s.networkFails = true;
    return s;
}
Scenario DownloadThrows() {
    Scenario s{"download_throws"};
    s.downloadThrows = true;
    return s;
}
Scenario FolderMissing() {
    Scenario s{"folder_missing"};
    s.folderMissing = true;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceEnds,
    testing::Values(EarlyEnd{NoPackage(), TEXT_PREPARING, 7, 1, 0},
                    EarlyEnd{NetworkFails(), Error(NETWORK_ERROR), 7, 1, 1},
                    EarlyEnd{DownloadThrows(), Error(OUT_OF_MEMORY), 2, 3, 1},
                    EarlyEnd{FolderMissing(), Error(TEXT_NOT_DOWNLOADED), 4, 5, 1}),
    [](const testing::TestParamInfo<EarlyEnd>& info) { return std::string(info.param.scenario.name); });

TEST(Sequence, NoPackageLogsNoErrorAndNoFailureText) {
    UpdateRun run(NoPackage());
    EXPECT_EQ(run.LinesWith(TEXT_FAILED), 0);
}

TEST(Sequence, CopyFailureShowsTheErrorThenFinishes) {
    Scenario scenario{"copy_fails"};
    scenario.copyFails = true;
    UpdateRun run(scenario);
    const std::vector<std::string>& h = run.window.statusHistory;
    ASSERT_GE(h.size(), 3u);
    EXPECT_EQ(h[h.size() - 3], Error(TEXT_NOT_DOWNLOADED));
    EXPECT_EQ(h[h.size() - 2], TEXT_FINISHING);
    EXPECT_EQ(h.back(), TEXT_DONE);
    EXPECT_EQ(run.window.closeRequests, 1);
}

TEST(Sequence, FailureStepFillsAnEmptyStatusLine) {
    FakeWindow window;
    PrivateLog log;
    CVelmoraUpdaterDlg dialog(window, {"u", "http://h/", "a"}, "/opt/u", log.logger);
    dialog.AdvanceTo(STEP_FAILED);
    window.SetStatusText("");
    dialog.OnTimer(IDT_STEP);
    EXPECT_EQ(window.status, TEXT_FAILED);
    ASSERT_EQ(log.tail.Lines().size(), 1u);
    EXPECT_EQ(log.tail.Lines()[0].rfind("[INFO]  ", 0), 0u);
    EXPECT_FALSE(window.timerArmed);
}

TEST(Sequence, StepOutsideTheTableDoesNothing) {
    FakeWindow window;
    CVelmoraUpdaterDlg dialog(window, {"u", "http://h/", "a"}, "/opt/u");
    for (int step : {-1, 0, 9}) {
        dialog.Job().step = step;
        dialog.RunStep();
    }
    EXPECT_TRUE(window.statusHistory.empty());
    EXPECT_FALSE(window.timerArmed);
}

TEST(Sequence, AboutItemOpensTheAboutBox) {
    FakeWindow window;
    CVelmoraUpdaterDlg dialog(window, {"u"}, "/opt/u");
    dialog.OnSysCommand(res::IDM_ABOUTBOX);
    dialog.OnSysCommand(res::IDM_ABOUTBOX | 0x3);  // the low four bits are the system's
    dialog.OnSysCommand(0xF060);              // close: the window's own business
    EXPECT_EQ(window.aboutBoxes, 2);
}

}  // namespace
