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
#include <vector>

#include "platform/durable_files.h"
#include "platform/file_system.h"
#include "sign/verify_signature.h"
#include "steps/download_package.h"
#include "steps/install_files.h"
#include "steps/install_tree.h"
#include "steps/release_check.h"
#include "steps/retry_policy.h"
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
        job_.retries = kDefaultRetries;  // as the updater without a RETRIES setting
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
    host.Job().targetProgram = args[4];
    return DownloadPackage(host, "", args[1], args[2]) == StepOutcome::Next ? 0 : 1;
}

// The release check outside the download: MANIFEST's signature (MANIFEST.minisig)
// by PUBLIC_KEY, its form, and the unpacked TREE against its items.
int CheckRelease(char** args) {
    const std::string manifest = args[0];
    std::string text, signatureText, why;
    MinisignPublicKey key;
    MinisignSignature signature;
    if (!platform::ReadWholeFile(manifest, text) || !platform::ReadWholeFile(manifest + ".minisig", signatureText) ||
        !ParsePublicKey(args[2], key) || !ParseSignatureFile(signatureText, signature)) {
        return 1;
    }
    PackageHash hash;
    hash.Add(text.data(), text.size());
    if (VerifySignature(key, signature, hash.Final()) != SIGNATURE_OK) return 1;
    ReleaseManifest release;
    if (!ParseReleaseManifest(text, release, why)) return 1;
    return UnpackedTreeMismatch(release, args[1]).empty() ? 0 : 1;
}

// The unpacking step's own sequence, failing when any item failed.
int Unpack(char** args) { return UnpackArchive(args[0], args[1]) ? 0 : 1; }

int Delete(char** args) { return DeleteFolderTree(args[0]) ? 0 : 1; }

// The system's install calls, each kind's count and time summed, for a
// profile of an install by its phases (VELMORA_BENCH_PHASES set): what is
// left of the wall time is the plan, the checks and the listings.
class TimedInstallFileOps : public InstallReadsPassedOn {
public:
    explicit TimedInstallFileOps(IInstallFileOps& ops) : InstallReadsPassedOn(ops), ops_(ops) {}

    bool CreateFolder(const std::string& path) override {
        return Timed(kCreateFolder, [&] { return ops_.CreateFolder(path); });
    }
    bool CopyFileAs(const std::string& source, const std::string& target) override {
        return Timed(kCopyFileAs, [&] { return ops_.CopyFileAs(source, target); });
    }
    bool RenameOver(const std::string& from, const std::string& to) override {
        return Timed(kRenameOver, [&] { return ops_.RenameOver(from, to); });
    }
    bool KeepBackup(const std::string& target, const std::string& backup) override {
        return Timed(kKeepBackup, [&] { return ops_.KeepBackup(target, backup); });
    }
    bool DeleteFileAt(const std::string& path) override {
        return Timed(kDeleteFileAt, [&] { return ops_.DeleteFileAt(path); });
    }
    bool RemoveEmptyFolder(const std::string& path) override {
        return Timed(kRemoveEmptyFolder, [&] { return ops_.RemoveEmptyFolder(path); });
    }
    bool SyncFiles(const std::vector<std::string>& files) override {
        return Timed(kSyncFiles, [&] { return ops_.SyncFiles(files); });
    }
    bool SyncFolder(const std::string& folder) override {
        return Timed(kSyncFolder, [&] { return ops_.SyncFolder(folder); });
    }
    bool WriteFileDurably(const std::string& path, const std::string& content) override {
        return Timed(kWriteFileDurably, [&] { return ops_.WriteFileDurably(path, content); });
    }
    // Once at start-up, outside the install: passed on untimed.
    void RemoveSetAside(const std::string& executable) override { ops_.RemoveSetAside(executable); }

    // One line a kind of call, then the rest of total seconds, to standard error.
    void Print(double total) const {
        static const char* const kNames[] = {"CreateFolder", "CopyFileAs", "RenameOver",
                                             "KeepBackup", "DeleteFileAt", "RemoveEmptyFolder",
                                             "SyncFiles", "SyncFolder", "WriteFileDurably"};
        double calls = 0;
        for (int k = 0; k < kKinds; ++k) {
            calls += seconds_[k];
            if (counts_[k] > 0) {
                std::fprintf(stderr, "%-22s %7ld calls %9.1f ms\n", kNames[k], counts_[k], seconds_[k] * 1000);
            }
        }
        std::fprintf(stderr, "%-22s %7s       %9.1f ms\n", "between the calls", "", (total - calls) * 1000);
        std::fprintf(stderr, "%-22s %7s       %9.1f ms\n", "install", "", total * 1000);
    }

private:
    enum Kind { kCreateFolder, kCopyFileAs, kRenameOver, kKeepBackup, kDeleteFileAt,
                kRemoveEmptyFolder, kSyncFiles, kSyncFolder, kWriteFileDurably, kKinds };

    template <typename Call>
    bool Timed(Kind kind, Call call) {
        const auto start = std::chrono::steady_clock::now();
        const bool done = call();
        seconds_[kind] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++counts_[kind];
        return done;
    }

    IInstallFileOps& ops_;
    long counts_[kKinds] = {};
    double seconds_[kKinds] = {};
};

// The install step's all-or-nothing install without its pause after each
// file; fails, saying why, unless everything was installed.
int Install(char** args) {
    const InstallPaths paths{args[0], args[1], args[2]};
    const bool phases = std::getenv("VELMORA_BENCH_PHASES") != nullptr;
    TimedInstallFileOps timed(SystemInstallFileOps());
    IInstallFileOps& ops = phases ? timed : SystemInstallFileOps();
    std::string reason;
    const auto start = std::chrono::steady_clock::now();
    InstallOptions options;
    options.pause = false;
    const InstallResult result = InstallTree(ops, paths, options, &reason);
    if (phases) timed.Print(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (result == InstallResult::Installed) return 0;
    std::fprintf(stderr, "not installed (%d): %s\n", static_cast<int>(result), reason.c_str());
    return 1;
}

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
    {"download-signed", "HOST PACKAGE FOLDER PUBLIC_KEY PROGRAM", DownloadSigned, 5},
    {"check-release", "MANIFEST TREE PUBLIC_KEY", CheckRelease, 3},
    {"unpack", "ZIP FOLDER", Unpack, 2},
    {"install", "SOURCE APP WORK", Install, 3},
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
