// The real window and the real download step against a loopback server that
// sends the package slowly, read over AT-SPI by a separate process while the
// package arrives. The window tests' tools (tests/platform) start the
// display and the session bus.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/updater_dialog.h"
#include "platform/window_watchdog.h"
#include "platform/x_tools.h"
#include "platform/gtk_update_window.h"
#include "support/log_tail.h"
#include "support/loopback_server.h"
#include "support/temp_folder.h"

namespace {

// Drives the update's own handler and, on timers of its own, the test's
// check; a watchdog ends a run that never comes to rest.
class WatchedUpdate : public platform::IDialogHandler {
public:
    static constexpr unsigned kCheckTimer = 42;
    static constexpr unsigned kWatchdog = 99;

    WatchedUpdate(platform::GtkUpdateWindow& dialog, CVelmoraUpdaterDlg& update)
        : dialog_(dialog), update_(update), watchdog_(dialog, kWatchdog, std::chrono::seconds(30)) {
        dialog_.SetHandler(this);
    }

    std::function<void()> onInit;   // after the update's own start
    std::function<bool()> check;    // every 50 ms until it gives true; then the run is asked to close

    bool OnInitDialog() override {
        update_.OnInitDialog();
        if (onInit) onInit();
        dialog_.SetTimer(kCheckTimer, 50);
        watchdog_.Arm();
        return true;
    }
    void OnTimer(unsigned id) override {
        if (watchdog_.OnTimer(id, "the run never came to rest")) return;
        if (id == kCheckTimer) {
            if (!check || !check()) return;
            dialog_.KillTimer(kCheckTimer);
            closedAt = std::chrono::steady_clock::now();
            if (update_.OnCloseRequest()) dialog_.PostClose();  // as Esc does
        } else {
            update_.OnTimer(id);
        }
    }
    void OnSysCommand(unsigned id) override { update_.OnSysCommand(id); }
    bool OnCloseRequest() override { return update_.OnCloseRequest(); }
    void OnUncaught(std::exception_ptr caught) noexcept override { update_.OnUncaught(caught); }

    std::chrono::steady_clock::time_point closedAt;

private:
    platform::GtkUpdateWindow& dialog_;
    CVelmoraUpdaterDlg& update_;
    WindowWatchdog watchdog_;
};

struct Read {
    long at = 0, tookMs = 0;
    std::string status, bar;
};

std::vector<Read> ParseReads(const std::string& output) {
    std::vector<Read> reads;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Read read;
        std::string at, took;
        if (!std::getline(fields, at, '|') || !std::getline(fields, took, '|')) continue;
        std::getline(fields, read.status, '|');
        std::getline(fields, read.bar);
        read.at = std::stol(at);
        read.tookMs = std::stol(took);
        reads.push_back(read);
    }
    return reads;
}

// 64 KiB every 50 ms, about 5 s in all.
constexpr int kPieces = 100;
constexpr size_t kPieceSize = 64 << 10;

TEST(UpdateWindowLive, AnswersAndShowsTheDownloadWhileThePackageArrives) {
    ClearProxyEnvironment();
    LoopbackServer server([](int socket, const std::string&) {
        if (!SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kPieces * kPieceSize) +
                                 "\r\n\r\n")) {
            return;
        }
        const std::string piece(kPieceSize, 'z');
        for (int i = 0; i < kPieces && SendAll(socket, piece); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    TempFolder app;
    std::filesystem::create_directories(app / "PatchTemp");
    PrivateLog log;
    platform::GtkUpdateWindow dialog;
    CVelmoraUpdaterDlg update(dialog, {"VelmoraUpdater", "http://" + server.hostPort() + "/", "app.bin"},
                              app / "VelmoraUpdater", log.logger);
    std::vector<StepRow> download;
    for (const StepRow& row : UpdateSequence()) {
        if (row.step == STEP_DOWNLOAD) download.push_back(row);
    }
    update.UseSteps(download);  // the download alone, the first tick after the start

    const std::string here = __FILE__;
    const std::string watcher = "/usr/bin/python3 " + here.substr(0, here.rfind('/')) + "/watch_accessible.py " +
                                std::to_string(getpid()) + " 4";
    std::unique_ptr<BackgroundCommand> watching;
    WatchedUpdate handler(dialog, update);
    handler.onInit = [&] {
        update.Job().packageFile = "p.zip";
        update.Job().step = STEP_DOWNLOAD;
        watching = std::make_unique<BackgroundCommand>(watcher, "accessible_watch.txt", 20);
    };
    handler.check = [&] { return watching->Done(); };
    EXPECT_EQ(dialog.DoModal(), 2);
    const auto ended = std::chrono::steady_clock::now();

    ASSERT_EQ(watching->ExitCode(), 0) << "no accessible application: " << watching->Output();
    const std::vector<Read> reads = ParseReads(watching->Output());
    SCOPED_TRACE(watching->Output());
    ASSERT_GT(reads.size(), 40u) << "about 4 s of reads, every 20 ms";
    long slowest = 0;
    std::set<std::string> barTexts;
    bool downloadShown = false;
    for (size_t i = 1; i < reads.size(); ++i) {  // the first read also sets the connection up
        slowest = std::max(slowest, reads[i].tookMs);
        if (reads[i].status == u8"최신 버전을 다운로드 중 입니다.") {
            downloadShown = true;
            if (!reads[i].bar.empty()) barTexts.insert(reads[i].bar);
        }
    }
    EXPECT_TRUE(downloadShown) << "the status line never showed the download";
    EXPECT_GE(barTexts.size(), 3u) << "the bar's text did not move";
    EXPECT_LE(slowest, 100) << "the window left the bus unanswered";
    for (const std::string& text : barTexts) {
        EXPECT_NE(text.find(u8" MB / 6.6 MB · "), std::string::npos) << text;
    }
    // The close asked for mid-download stops it at once and leaves no package.
    EXPECT_LT(ended - handler.closedAt, std::chrono::seconds(1));
    EXPECT_FALSE(app.Exists("PatchTemp/p.zip"));
}

}  // namespace
