// The step sequence driven tick by tick through a fake window, with the
// table's work replaced by rows of outcomes. The work runs on the worker;
// every window call must arrive on the window's (the test's) thread.

#include <gtest/gtest.h>

#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/updater_dialog.h"
#include "fake_window.h"
#include "res/window_texts.h"
#include "support/log_tail.h"
#include "support/loopback_server.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

namespace {

using res::Text;

std::string Shown(Text id) { return res::WindowText(id); }

const char NETWORK_ERROR[] = "네트워크 오류입니다. 네트워크 상태를 확인해 주세요. (Cannot connect)";

// What a step's work does in a row.
enum class Does {
    Next,
    Fail,               // step 1: no package named
    ErrorThenFail,      // step 1: a network failure
    ErrorThenStop,      // step 5: a folder is missing
    ErrorThenNext,      // step 5: a copy failed
    Throw,              // std::runtime_error("disk on fire")
    OutOfMemory,        // std::bad_alloc
    ThrowSomethingElse, // not a std::exception
};

std::string Error(const std::string& text) { return Shown(Text::ErrorPrefix) + text; }
std::string Info(const std::string& text) { return "[INFO]  " + text; }
std::string Logged(const std::string& error) { return "[ERROR] " + error; }

// The texts the steps show first, by step.
const std::map<int32_t, std::string> kStepTexts = {
    {1, Shown(Text::Preparing)}, {3, Shown(Text::Downloading)}, {4, Shown(Text::Unpacking)},
    {5, Shown(Text::Installing)}, {6, Shown(Text::Finishing)}, {7, Shown(Text::Done)}};

// A row: what each step does (steps not named go on; the last one closes)
// and what the window and the log show for it.
struct Row {
    const char* name;
    std::map<int32_t, Does> does;
    std::vector<std::string> shown;   // status texts after the waiting text
    std::vector<int> positions;
    std::vector<std::string> logged;  // level tag and message
    int closes;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The run of steps 1..last, each showing its text, with the bar at their
// positions; the last one fails with error.
Row StopsAt(const char* name, int32_t last, Does does, const std::string& error) {
    Row row{name, {{last, does}}, {}, {0}, {}, 0};
    for (int32_t step = 1; step <= last; ++step) {
        if (step > 1) row.positions.push_back(step - 1);
        if (kStepTexts.count(step)) {
            row.shown.push_back(kStepTexts.at(step));
            row.logged.push_back(Info(kStepTexts.at(step)));
        }
    }
    row.shown.push_back(Error(error));
    row.logged.push_back(Logged(Error(error)));
    return row;
}

const std::vector<std::string> kAllTexts = {Shown(Text::Preparing),  Shown(Text::Downloading), Shown(Text::Unpacking),
                                            Shown(Text::Installing), Shown(Text::Finishing),   Shown(Text::Done)};

std::vector<std::string> AllLogged() {
    std::vector<std::string> lines;
    for (const std::string& text : kAllTexts) lines.push_back(Info(text));
    return lines;
}

const Row kRows[] = {
    {"full", {}, kAllTexts, {0, 1, 2, 3, 4, 5, 6}, AllLogged(), 1},
    {"no_package", {{1, Does::Fail}}, {Shown(Text::Preparing)}, {0, 7}, {Info(Shown(Text::Preparing))}, 0},
    {"network_fails", {{1, Does::ErrorThenFail}}, {Shown(Text::Preparing), Error(NETWORK_ERROR)}, {0, 7},
     {Info(Shown(Text::Preparing)), Logged(Error(NETWORK_ERROR))}, 0},
    {"copy_fails",
     {{5, Does::ErrorThenNext}},
     {Shown(Text::Preparing), Shown(Text::Downloading), Shown(Text::Unpacking), Shown(Text::Installing),
      Error(Shown(Text::NotDownloaded)), Shown(Text::Finishing), Shown(Text::Done)},
     {0, 1, 2, 3, 4, 5, 6},
     {Info(Shown(Text::Preparing)), Info(Shown(Text::Downloading)), Info(Shown(Text::Unpacking)),
      Info(Shown(Text::Installing)), Logged(Error(Shown(Text::NotDownloaded))), Info(Shown(Text::Finishing)),
      Info(Shown(Text::Done))},
     1},
    StopsAt("folder_missing", 5, Does::ErrorThenStop, Shown(Text::NotDownloaded)),
    StopsAt("query_throws", 1, Does::OutOfMemory, "std::bad_alloc"),
    StopsAt("prepare_throws", 2, Does::Throw, "disk on fire"),
    StopsAt("download_throws", 3, Does::OutOfMemory, "std::bad_alloc"),
    StopsAt("download_throws_other", 3, Does::Throw, "disk on fire"),
    StopsAt("unpack_throws", 4, Does::OutOfMemory, "std::bad_alloc"),
    StopsAt("install_throws", 5, Does::Throw, "disk on fire"),
    StopsAt("cleanup_throws", 6, Does::OutOfMemory, "std::bad_alloc"),
    StopsAt("finish_throws", 7, Does::Throw, "disk on fire"),
    StopsAt("something_else_thrown", 4, Does::ThrowSomethingElse, "unknown exception"),
};

StepOutcome Perform(Does does, IStepHost& host, int32_t step) {
    switch (does) {
    case Does::Next:
        return step == STEP_FINISH ? StepOutcome::Close : StepOutcome::Next;
    case Does::Fail:
        return StepOutcome::Fail;
    case Does::ErrorThenFail:
        host.showError(NETWORK_ERROR);
        return StepOutcome::Fail;
    case Does::ErrorThenStop:
        host.showError(Shown(Text::NotDownloaded));
        return StepOutcome::Stop;
    case Does::ErrorThenNext:
        host.showError(Shown(Text::NotDownloaded));
        return StepOutcome::Next;
    case Does::Throw:
        throw std::runtime_error("disk on fire");
    case Does::OutOfMemory:
        throw std::bad_alloc();
    case Does::ThrowSomethingElse:
        throw 42;
    }
    return StepOutcome::Stop;
}

// The dialog on a fake window with a private log, pumped like a main loop:
// invoked calls first, then the timer's tick, until nothing is left to do.
struct UpdateRun {
    UpdateRun() : dialog(window, {"VelmoraUpdater", "http://127.0.0.1:8080/x", "app.bin"},
                         "/opt/app/VelmoraUpdater", privateLog.logger) {}

    // Replaces the work of every row; each call records its step and thread.
    void UseWork(std::function<StepOutcome(IStepHost&, int32_t)> work) {
        std::vector<StepRow> steps = UpdateSequence();
        for (StepRow& row : steps) {
            row.work = [this, work, step = row.step](IStepHost& host) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ran.push_back(step);
                    workThreads.insert(std::this_thread::get_id());
                }
                return work(host, step);
            };
        }
        dialog.UseSteps(std::move(steps));
    }

    void Start() { dialog.OnInitDialog(); }

    void Pump() {
        for (int round = 0; round < 200; ++round) {
            if (dialog.StepRunning()) {
                window.RunInvoked(true);
            } else if (!window.RunInvoked(false)) {
                if (!window.timerArmed) return;
                // Every tick kills the timer first; only a step that wants a successor re-arms it.
                EXPECT_EQ(window.timerId, IDT_STEP);
                EXPECT_EQ(window.timerDelay, STEP_DELAY_MS);
                dialog.OnTimer(IDT_STEP);
            }
        }
        ADD_FAILURE() << "the run never came to rest";
    }

    // Level tag and message of every line.
    std::vector<std::string> Logged() const {
        std::vector<std::string> lines;
        for (const std::string& line : privateLog.tail.Lines()) {
            const size_t message = line.find("] : ");
            lines.push_back(line.substr(0, 8) + line.substr(message + 4));
        }
        return lines;
    }

    PrivateLog privateLog;
    FakeWindow window;
    CVelmoraUpdaterDlg dialog;
    std::mutex mutex;
    std::vector<int32_t> ran;
    std::set<std::thread::id> workThreads;
};

class Sequence : public testing::TestWithParam<Row> {};

TEST_P(Sequence, ShowsLogsAndMovesTheBarAsTheRowSays) {
    const Row& row = GetParam();
    UpdateRun run;
    run.UseWork([&row](IStepHost& host, int32_t step) {
        const auto found = row.does.find(step);
        return Perform(found == row.does.end() ? Does::Next : found->second, host, step);
    });
    run.Start();
    run.Pump();

    std::vector<std::string> shown = {Shown(Text::PleaseWait)};
    shown.insert(shown.end(), row.shown.begin(), row.shown.end());
    EXPECT_EQ(run.window.statusHistory, shown);
    EXPECT_EQ(run.window.positions, row.positions);
    EXPECT_EQ(run.Logged(), row.logged);
    EXPECT_EQ(run.window.closeRequests, row.closes);
    EXPECT_FALSE(run.window.timerArmed);
    EXPECT_EQ(run.window.rangeLow, 0);
    EXPECT_EQ(run.window.rangeHigh, 7);

    EXPECT_EQ(run.window.callsOffThread, 0) << "a window call came from the worker";
    ASSERT_EQ(run.workThreads.size(), 1u) << "every step on the one worker";
    EXPECT_NE(*run.workThreads.begin(), std::this_thread::get_id()) << "work on the window's thread";
}

INSTANTIATE_TEST_SUITE_P(Rows, Sequence, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(SequenceLines, FullRunLogsFromShowMessageOnly) {
    UpdateRun run;
    run.UseWork([](IStepHost& host, int32_t step) { return Perform(Does::Next, host, step); });
    run.Start();
    run.Pump();
    EXPECT_EQ(run.ran, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    for (const std::string& line : run.privateLog.tail.Lines()) {
        EXPECT_NE(line.find("[CVelmoraUpdaterDlg::showMessage:"), std::string::npos) << line;
    }
}

// A step's own lines and its reports reach the log in the order it made them.
TEST(SequenceLines, StepLinesAndReportsKeepTheirOrder) {
    UpdateRun run;
    run.UseWork([](IStepHost& host, int32_t step) {
        if (step != STEP_QUERY_VERSION) return StepOutcome::Stop;
        host.Log().write("F", 1, LOG_INFO, "URL : a");
        host.showMessage("one");
        host.Log().write("F", 2, LOG_INFO, "response : 50%");
        host.showError("two");
        host.Log().write("F", 3, LOG_INFO, "after");
        return StepOutcome::Stop;
    });
    run.Start();
    run.Pump();
    EXPECT_EQ(run.Logged(), (std::vector<std::string>{Info(Shown(Text::Preparing)), Info("URL : a"), Info("one"),
                                                      Info("response : 50%"), Logged(Error("two")),
                                                      Info("after")}));
    EXPECT_EQ(run.window.status, Error("two"));
    EXPECT_EQ(run.window.callsOffThread, 0);
}

// The bar's text a step sets arrives in order and is cleared when it ends.
TEST(SequenceLines, ProgressTextIsClearedWhenTheStepEnds) {
    UpdateRun run;
    run.UseWork([](IStepHost& host, int32_t step) {
        if (step != STEP_QUERY_VERSION) return StepOutcome::Stop;
        host.ShowProgressText("1 / 2");
        host.ShowProgressText("2 / 2");
        return StepOutcome::Stop;
    });
    run.Start();
    run.Pump();
    EXPECT_EQ(run.window.progressTexts, (std::vector<std::string>{"1 / 2", "2 / 2", ""}));
}

// Holds a step's work until the test lets it go on.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, open = false;
    void Enter() {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(5), [this] { return open; });
    }
    bool Entered() {
        std::lock_guard<std::mutex> lock(mutex);
        return entered;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Runs until the given step's work is held at its gate.
void RunUntilHeldAt(UpdateRun& run, Gate& gate, int32_t held, bool& stopSeen) {
    run.UseWork([&gate, held, &stopSeen](IStepHost& host, int32_t step) {
        if (step == held) {
            gate.Enter();
            // A download polls the flag; wait for it a moment as a download would.
            for (int i = 0; i < 50 && !host.StopRequested(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            stopSeen = host.StopRequested();
        }
        return Perform(Does::Next, host, step);
    });
    run.Start();
    for (int round = 0; round < 2000 && !gate.Entered(); ++round) {
        if (!run.window.RunInvoked(false) && !run.dialog.StepRunning() && run.window.timerArmed) {
            run.dialog.OnTimer(IDT_STEP);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(gate.Entered()) << "step " << held << " never started";
}

// Esc during a step: no later step runs; the window closes after that step.
// The query and the download are asked to stop; an install runs to its end.
struct CloseCase {
    const char* name;
    int32_t step;
    bool stopAsked;
};
void PrintTo(const CloseCase& row, std::ostream* out) { *out << row.name; }

class CloseDuringAStep : public testing::TestWithParam<CloseCase> {};

TEST_P(CloseDuringAStep, ClosesWhenTheStepHasEnded) {
    UpdateRun run;
    Gate gate;
    bool stopSeen = false;
    RunUntilHeldAt(run, gate, GetParam().step, stopSeen);
    EXPECT_FALSE(run.dialog.OnCloseRequest()) << "not while the step runs";
    gate.Open();
    run.Pump();
    EXPECT_EQ(stopSeen, GetParam().stopAsked);
    EXPECT_EQ(run.ran.back(), GetParam().step) << "a later step ran";
    EXPECT_EQ(run.window.closeRequests, 1);
    EXPECT_FALSE(run.window.timerArmed);
}

INSTANTIATE_TEST_SUITE_P(Steps, CloseDuringAStep,
                         testing::Values(CloseCase{"query", STEP_QUERY_VERSION, true},
                                         CloseCase{"download", STEP_DOWNLOAD, true},
                                         CloseCase{"install", STEP_INSTALL, false}),
                         [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// The real table's first and third rows: the reply's folder and file reach the job,
// and the download asks for them.
TEST(SequenceTable, PackageNamedByTheReplyIsDownloaded) {
    ClearProxyEnvironment();
    LoopbackServer server([](TestSocket socket, const std::string& request) {
        SendAll(socket, request.rfind("GET /version/", 0) == 0 ? HttpReply("200 OK", "1:pkg.zip:v2")
                                                               : HttpReply("200 OK", "PK"));
    });
    TempFolder work;
    RecordingHost host;
    host.job.serverHost = server.hostPort();
    host.job.targetProgram = "app.bin";
    host.job.workFolder = work.path();
    const std::vector<StepRow> table = UpdateSequence();
    EXPECT_EQ(table[0].work(host), StepOutcome::Next);
    EXPECT_EQ(host.job.packageFolder, "v2");
    EXPECT_EQ(host.job.packageFile, "pkg.zip");
    EXPECT_EQ(table[2].step, STEP_DOWNLOAD);
    EXPECT_EQ(table[2].work(host), StepOutcome::Next);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].substr(0, server.Requests()[1].find("\r\n")), "GET /update/v2/pkg.zip HTTP/1.1");
    EXPECT_EQ(work.Read("pkg.zip"), "PK");

    host.job.packageFile.clear();  // nothing to fetch: the download stops there
    EXPECT_EQ(table[2].work(host), StepOutcome::Stop);
    EXPECT_EQ(server.Requests().size(), 2u);
}

// What the window catches on its thread shows and logs as a step's exception
// does (the rows above), and no step starts.
TEST(Sequence, WhatTheWindowCatchesShowsAsAStepsExceptionDoes) {
    struct Caught {
        std::exception_ptr exception;
        const char* shown;
    };
    const Caught kCaught[] = {
        {std::make_exception_ptr(std::runtime_error("disk on fire")), "disk on fire"},
        {std::make_exception_ptr(std::bad_alloc()), "std::bad_alloc"},
        {std::make_exception_ptr(42), "unknown exception"},
    };
    for (const Caught& caught : kCaught) {
        SCOPED_TRACE(caught.shown);
        UpdateRun run;
        run.Start();
        run.dialog.OnUncaught(caught.exception);
        EXPECT_EQ(run.window.status, Error(caught.shown));
        EXPECT_EQ(run.Logged(), std::vector<std::string>{Logged(Error(caught.shown))});
        EXPECT_FALSE(run.dialog.StepRunning());
    }
}

TEST(Sequence, CloseBetweenStepsIsAtOnce) {
    UpdateRun run;
    run.Start();
    EXPECT_TRUE(run.dialog.OnCloseRequest());
    EXPECT_EQ(run.window.closeRequests, 0) << "the window closes itself";
}

TEST(Sequence, FailureStepFillsAnEmptyStatusLine) {
    FakeWindow window;
    PrivateLog log;
    CVelmoraUpdaterDlg dialog(window, {"u", "http://h/", "a"}, "/opt/u", log.logger);
    dialog.Job().step = STEP_FAILED;
    window.SetStatusText("");
    dialog.OnTimer(IDT_STEP);
    EXPECT_EQ(window.status, Shown(Text::Failed));
    ASSERT_EQ(log.tail.Lines().size(), 1u);
    EXPECT_EQ(log.tail.Lines()[0].rfind("[INFO]  ", 0), 0u);
    EXPECT_FALSE(window.timerArmed);
}

TEST(Sequence, StepOutsideTheTableDoesNothing) {
    FakeWindow window;
    PrivateLog log;
    CVelmoraUpdaterDlg dialog(window, {"u", "http://h/", "a"}, "/opt/u", log.logger);
    for (int step : {-1, 0, 9}) {
        dialog.Job().step = step;
        dialog.OnTimer(IDT_STEP);
    }
    EXPECT_TRUE(window.statusHistory.empty());
    EXPECT_FALSE(window.timerArmed);
    EXPECT_FALSE(dialog.StepRunning());
}

TEST(Sequence, AboutItemOpensTheAboutBox) {
    FakeWindow window;
    PrivateLog log;
    CVelmoraUpdaterDlg dialog(window, {"u"}, "/opt/u", log.logger);
    dialog.OnSysCommand(res::IDM_ABOUTBOX);
    dialog.OnSysCommand(res::IDM_ABOUTBOX | 0x3);  // the low four bits are the system's
    dialog.OnSysCommand(0xF060);              // close: the window's own business
    EXPECT_EQ(window.aboutBoxes, 2);
}

}  // namespace
