// Runs one slow piece of an update on its own, through the same calls the
// update steps make, so that bench/run can time it as a whole process beside
// the standard tool for the same job.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/file_system.h"
#include "steps/download_package.h"
#include "steps/install_files.h"
#include "steps/unpack_package.h"
#include "steps/work_folder.h"

namespace {

int Download(char** args) { return DownloadToFile(args[0], args[1]) > 0 ? 0 : 1; }

// The download step's own host, for a run without a window: refusals go
// to standard error, the log lines to a log in the work folder.
class BenchHost : public IStepHost {
public:
    BenchHost(const std::string& serverHost, const std::string& publicKey, const std::string& folder)
        : log_(folder, SystemLogClock()) {
        job_.serverHost = serverHost;
        job_.publicKey = publicKey;
    }
    UpdateJob& Job() override { return job_; }
    void showMessage(const std::string&) override {}
    void showError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void ShowProgressText(const std::string&) override {}
    ILog& Log() override { return log_; }
    const std::atomic<bool>& StopRequested() override { return stop_; }

private:
    UpdateJob job_;
    Logger log_;
    std::atomic<bool> stop_{false};
};

// The download step with a PUBLIC_KEY: http://HOST/update/PACKAGE into
// FOLDER, hashed as it is written, then its signature fetched and checked.
int DownloadSigned(char** args) {
    BenchHost host(args[0], args[3], args[2]);
    return DownloadPackage(host, "", args[1], args[2]) == StepOutcome::Next ? 0 : 1;
}

// The unpacking step's own sequence, failing when any item failed.
int Unpack(char** args) { return UnpackArchive(args[0], args[1]) ? 0 : 1; }

int Copy(char** args) { return CopyFolderTree(args[0], args[1]) ? 0 : 1; }

int Delete(char** args) { return DeleteFolderTree(args[0]) ? 0 : 1; }

// Prints the mean cost in seconds of the 1 ms pause the install copy makes
// after each file, so that it can be taken out of the copy's time. It is
// measured where it happens, between file copies: a pause also costs the
// copy after it the caches and the CPU's pace it had before it.
int Pause(char** args) {
    const long count = std::strtol(args[0], nullptr, 10);
    const std::string source = std::string(args[1]) + "/pause-source";
    const std::string target = std::string(args[1]) + "/pause-target";
    {
        platform::OutputFile file;
        const std::string data(16384, 'p');
        if (!file.Create(source) || !file.Write(data.data(), data.size()) || !file.Close()) return 1;
    }
    auto copies = [&](bool pause) {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < count; ++i) {
            platform::CopyFileOver(source, target);
            if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    copies(false);  // warm-up
    const double without = copies(false);
    const double with = copies(true);
    platform::DeleteFileAt(source);
    platform::DeleteFileAt(target);
    std::printf("%.9f\n", count > 0 ? (with - without) / count : 0.0);
    return 0;
}

struct Command {
    const char* name;
    const char* arguments;
    int (*run)(char** args);
    int argumentCount;
};

constexpr Command COMMANDS[] = {
    {"download", "URL FILE", Download, 2},
    {"download-signed", "HOST PACKAGE FOLDER PUBLIC_KEY", DownloadSigned, 4},
    {"unpack", "ZIP FOLDER", Unpack, 2},
    {"copy", "SOURCE TARGET", Copy, 2},
    {"delete", "FOLDER", Delete, 1},
    {"pause", "COUNT FOLDER", Pause, 2},
};

}  // namespace

int main(int argc, char** argv) {
    for (const Command& command : COMMANDS) {
        if (argc == 2 + command.argumentCount && std::strcmp(argv[1], command.name) == 0) {
            return command.run(argv + 2);
        }
    }
    for (const Command& command : COMMANDS) {
        std::fprintf(stderr, "usage: velmora_bench %s %s\n", command.name, command.arguments);
    }
    return 2;
}
