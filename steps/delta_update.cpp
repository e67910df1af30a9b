#include "steps/delta_update.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "delta/delta_plan.h"
#include "delta/range_feed.h"
#include "delta/range_requests.h"
#include "log/log_functions.h"
#include "net/transfer_floor.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "steps/download_package.h"
#include "steps/download_progress.h"
#include "steps/exception_text.h"
#include "steps/item_hashes.h"
#include "steps/package_resume.h"
#include "steps/retry_wait.h"
#include "steps/work_folder.h"
#include "zip/folder_path.h"

namespace {

const char* const kFunction = LogFunctionName(LogFunction::DownloadPackage);
constexpr uint32_t kReadSize = 64 * 1024;
// As the package's download: a try gives the retries back once it brought this much.
constexpr uint64_t kGiveBackBytes = 1024 * 1024;
constexpr std::chrono::milliseconds kLook{100};  // how soon the step sees a stop, and shows the count

// The request threads' way to the host: one call at a time, and a stop that
// is the user's or the plan's own, once one request has failed.
class SharedHost : public IStepHost, public ILog {
public:
    explicit SharedHost(IStepHost& host) : host_(host) {}

    // Only read while the requests run: the step's thread waits for them.
    UpdateJob& Job() override { return host_.Job(); }
    void showMessage(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        host_.showMessage(text);
    }
    void showError(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        host_.showError(text);
    }
    void ShowProgressText(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        host_.ShowProgressText(text);
    }
    ILog& Log() override { return *this; }
    void write(const char* function, int line, int level, const char* message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        host_.Log().write(function, line, level, message);
    }
    const std::atomic<bool>& StopRequested() override { return stop_; }
    platform::IHttpTransport& Http() override { return host_.Http(); }
    // In slices, so that a plan that failed elsewhere ends the pause too;
    // unlocked, so that requests retrying at once each wait their own time,
    // not one after another's.
    bool PauseBeforeRetry(std::chrono::milliseconds wait) override {
        constexpr std::chrono::milliseconds kSlice{50};
        for (auto left = wait; left.count() > 0; left -= kSlice) {
            if (stop_) return false;
            if (!host_.PauseBeforeRetry(std::min(left, kSlice))) return false;
        }
        return !stop_;
    }
    IInstallFileOps& InstallFileOps() override { return host_.InstallFileOps(); }

    void Stop() { stop_ = true; }

private:
    IStepHost& host_;
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
};

// Counts what the bar shows; the bytes themselves went to the items.
class CountOnly : public IDownloadSink {
public:
    bool SetLength(uint64_t) override { return true; }
    bool Add(const char*, size_t) override { return true; }
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Header(const platform::IHttpReply& reply, const char* name) {
    std::string value;
    return reply.Header(name, value) ? value : std::string();
}

// The URL of a file of the release's folder: the package's own, or one beside it.
std::string FileUrl(const std::string& packageUrl, const std::string& file) {
    return file.empty() ? packageUrl : packageUrl.substr(0, packageUrl.rfind('/') + 1) + file;
}

// One file's validator, the same for all its requests: the first reply's.
struct FileValidator {
    std::mutex mutex;
    std::map<std::string, std::string> byFile;
};

class DeltaFetch {
public:
    DeltaFetch(IStepHost& host, const ReleaseManifest& manifest, const DeltaPlan& plan,
               std::vector<RangeRequest> requests, const std::string& packageUrl, const std::string& tree)
        : host_(host), shared_(host), manifest_(manifest), plan_(plan), requests_(std::move(requests)),
          packageUrl_(packageUrl), tree_(tree) {
        // The largest first, so that the last to end is a small one.
        std::sort(requests_.begin(), requests_.end(), [](const RangeRequest& a, const RangeRequest& b) {
            return a.last - a.first > b.last - b.first;
        });
    }

    // True when every request came whole and every item was made; else why.
    bool Run(uint64_t wireBytes, std::string& why) {
        CountOnly counted;
        // Through the shared host: the requests show their retry texts there too, one call at a time.
        ProgressSink progress(counted, shared_);
        progress.SetLength(wireBytes);
        const unsigned threads = std::min<unsigned>(kRequestsInFlight, static_cast<unsigned>(requests_.size()));
        std::vector<std::thread> pool;
        for (unsigned i = 0; i < threads; ++i) pool.emplace_back([this] { Work(); });
        uint64_t shown = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        while (ended_ < threads) {
            ended_changed_.wait_for(lock, kLook);
            if (host_.StopRequested()) shared_.Stop();
            const uint64_t now = received_;
            if (now > shown) {
                // The count goes to the bar from this thread only.
                lock.unlock();
                progress.Add(nullptr, static_cast<size_t>(now - shown));
                lock.lock();
                shown = now;
            }
        }
        lock.unlock();
        for (std::thread& thread : pool) thread.join();
        why = why_;
        // Every request whole, or no tree: a stop that no failure explains is not a finished plan.
        if (why.empty() && done_ != requests_.size()) why = "the requests ended before their ranges did";
        return why.empty() && !host_.StopRequested();
    }

private:
    enum class TryEnd { Whole, Failed, Refused, Stopped };

    void Work() {
        try {
            for (size_t at; !shared_.StopRequested() && (at = next_++) < requests_.size();) {
                std::string why;
                if (RunRequest(requests_[at], why)) {
                    ++done_;
                } else {
                    Fail(why);
                }
            }
        } catch (const std::exception& exception) {
            Fail("an exception : " + ExceptionText(exception));
        } catch (...) {
            Fail("an exception");
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ++ended_;
        ended_changed_.notify_all();
    }

    void Fail(const std::string& why) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (why_.empty() && !why.empty()) why_ = why;
        shared_.Stop();
        ended_changed_.notify_all();
    }

    std::unique_ptr<IItemSink> MakeSink(const PlannedItem& planned) {
        if (planned.source == ItemSource::Patch) {
            return PatchSink(planned, tree_, platform::JoinPath(host_.Job().appFolder, planned.item->path), room_);
        }
        return RecordSink(planned, tree_);
    }

    // The request's tries, each going on from where the one before broke off.
    bool RunRequest(const RangeRequest& request, std::string& why) {
        RangeFeed feed(request, plan_, [this](const PlannedItem& planned) { return MakeSink(planned); });
        const std::string url = FileUrl(packageUrl_, request.file);
        uint64_t furthest = feed.At();
        for (int made = 0; !feed.Done();) {
            TryFailure failure;
            switch (Try(request, url, feed, failure, why)) {
            case TryEnd::Whole:
                continue;
            case TryEnd::Refused:
                return false;
            case TryEnd::Stopped:
                return false;  // the failure is another's, or the user's
            case TryEnd::Failed:
                break;
            }
            if (feed.At() >= furthest + kGiveBackBytes) made = 0;
            furthest = std::max(furthest, feed.At());
            if (!MayRetry(shared_, made, failure)) {
                why = failure.code != 0 ? "network error " + std::to_string(failure.code) + " (" + url + ")"
                                        : "HTTP status " + std::to_string(failure.status) + " (" + url + ")";
                return false;
            }
            ++made;
            if (!WaitToRetry(shared_, kFunction, made, failure, url)) return false;
        }
        return true;
    }

    TryEnd Try(const RangeRequest& request, const std::string& url, RangeFeed& feed, TryFailure& failure,
               std::string& why) {
        platform::HttpRequest asked = PackageRequest(url);
        asked.ranged = true;
        asked.range.first = feed.At();
        asked.range.last = request.last;
        asked.range.ifRange = Validator(request.file);
        std::unique_ptr<platform::IHttpReply> reply;
        failure.code = shared_.Http().Send(asked, &shared_.StopRequested(), reply);
        if (shared_.StopRequested()) return TryEnd::Stopped;
        if (failure.code != 0) return TryEnd::Failed;
        const uint32_t status = reply->Status();
        failure.status = status;
        if (status != 206) {
            if (StatusCanPass(status)) {
                failure.retryAfter = Header(*reply, "Retry-After");
                return TryEnd::Failed;
            }
            why = "HTTP status " + std::to_string(status) + " where 206 was asked (" + url + ")";
            return TryEnd::Refused;
        }
        if (!Fits(*reply, request, feed.At(), url, why)) return TryEnd::Refused;
        std::vector<unsigned char> buffer(kReadSize);
        TransferFloor floor;
        uint64_t brought = 0;
        while (!shared_.StopRequested()) {
            uint32_t count = 0;
            failure.code = reply->Read(buffer.data(), kReadSize, count);
            if (count > 0 && !feed.Add(buffer.data(), count)) {
                why = feed.Why();
                return TryEnd::Refused;
            }
            brought += count;
            received_ += count;
            if (failure.code == 0 && count > 0 && !floor.Holds(brought)) failure.code = platform::ERROR_INTERNET_TIMEOUT;
            if (failure.code != 0) return TryEnd::Failed;
            if (count == 0) {
                if (feed.Done()) return TryEnd::Whole;
                failure.code = platform::ERROR_INTERNET_CONNECTION_ABORTED;  // short of its range
                return TryEnd::Failed;
            }
        }
        return TryEnd::Stopped;
    }

    // A 206 of exactly the bytes asked, of the file as the other replies had it.
    bool Fits(const platform::IHttpReply& reply, const RangeRequest& request, uint64_t first, const std::string& url,
              std::string& why) {
        const std::string range = Header(reply, "Content-Range");
        uint64_t from = 0, to = 0, total = 0;
        const bool package = request.file.empty();
        if (!ParseContentRange(range, from, to, total) || from != first || to != request.last ||
            (package && total != manifest_.packageLength) || (!package && total != kUnknownLength && total <= to)) {
            why = "Content-Range " + Quoted(range) + " where bytes " + std::to_string(first) + "-" +
                  std::to_string(request.last) + " were asked (" + url + ")";
            return false;
        }
        const std::string validator = ResumeValidator(Header(reply, "ETag"), Header(reply, "Last-Modified"));
        std::lock_guard<std::mutex> lock(validators_.mutex);
        auto known = validators_.byFile.find(request.file);
        if (known == validators_.byFile.end()) {
            validators_.byFile.emplace(request.file, validator);
        } else if (known->second != validator) {
            why = "the file changed between two requests (" + url + ")";
            return false;
        }
        return true;
    }

    std::string Validator(const std::string& file) {
        std::lock_guard<std::mutex> lock(validators_.mutex);
        const auto known = validators_.byFile.find(file);
        return known == validators_.byFile.end() ? std::string() : known->second;
    }

    IStepHost& host_;
    SharedHost shared_;
    const ReleaseManifest& manifest_;
    const DeltaPlan& plan_;
    std::vector<RangeRequest> requests_;
    const std::string packageUrl_;
    const std::string tree_;
    PatchRoom room_;
    FileValidator validators_;
    std::atomic<size_t> next_{0};
    std::atomic<size_t> done_{0};
    std::atomic<uint64_t> received_{0};
    std::mutex mutex_;
    std::condition_variable ended_changed_;
    unsigned ended_ = 0;
    std::string why_;
};

void Note(IStepHost& host, int level, const std::string& line) {
    host.Log().write(kFunction, __LINE__, level, line.c_str());
}

DeltaOutcome Refused(IStepHost& host, const std::string& tree, const std::string& why) {
    DeleteFolderTree(tree);
    Note(host, LOG_WARN, "delta refused : " + why + "; the whole package instead");
    return DeltaOutcome::Whole;
}

// The installed file of each item worth hashing: one of the item's size, or
// one a patch may apply to; "" for the rest.
std::vector<std::string> InstalledFiles(const ReleaseManifest& manifest, const std::string& appFolder) {
    const std::vector<bool> patched = ItemsWithPatches(manifest);
    std::vector<std::string> paths;
    for (size_t at = 0; at < manifest.items.size(); ++at) {
        const ManifestItem& item = manifest.items[at];
        std::string path;
        if (!item.IsFolder()) {
            const std::string installed = platform::JoinPath(appFolder, item.path);
            platform::InputFile file;
            if (!platform::IsSymbolicLink(installed) && file.Open(installed) &&
                (file.Size() == item.size || patched[at])) {
                path = installed;
            }
        }
        paths.push_back(path);
    }
    return paths;
}

}  // namespace

std::string UnpackedFolder(const UpdateJob& job) { return platform::JoinPath(job.workFolder, "temp"); }

DeltaOutcome FetchByDelta(IStepHost& host, const std::string& packageUrl) {
    const UpdateJob& job = host.Job();
    const ReleaseManifest& manifest = job.release->manifest;
    const std::string tree = UnpackedFolder(job);
    for (const ManifestItem& item : manifest.items) {
        const std::string path = item.IsFolder() ? item.path.substr(0, item.path.size() - 1) : item.path;
        if (!PlainItemPath(path)) return Refused(host, tree, "the item " + Quoted(item.path) + " has no plain path");
    }
    const DeltaPlan plan = PlanDelta(manifest, HashFiles(InstalledFiles(manifest, job.appFolder)));
    std::vector<RangeRequest> requests;
    if (!MergeRanges(plan, requests)) return Refused(host, tree, "the manifest's records overlap");
    const uint64_t wire = WireBytes(requests);
    // With nothing to build on, a plan is only the package in pieces.
    if (plan.keep == 0 && plan.patch == 0) return DeltaOutcome::Whole;
    if (!PlanPays(wire, manifest.packageLength)) {
        Note(host, LOG_INFO, WholePackageLine(wire, manifest.packageLength));
        return DeltaOutcome::Whole;
    }
    Note(host, LOG_INFO, PlanLine(plan, wire, manifest.packageLength));
    DeleteFolderTree(tree);
    // Folders the program folder lacks come with the tree; the others are there.
    EnsureFolderPath(tree + "/", "");
    for (const ManifestItem& item : manifest.items) {
        if (item.IsFolder() && !platform::PathExists(platform::JoinPath(job.appFolder, item.path))) {
            EnsureFolderPath(tree + "/", item.path);
        }
    }
    std::string why;
    if (DeltaFetch(host, manifest, plan, std::move(requests), packageUrl, tree).Run(wire, why)) {
        return DeltaOutcome::Ready;
    }
    if (host.StopRequested()) {
        DeleteFolderTree(tree);
        return DeltaOutcome::Stopped;
    }
    return Refused(host, tree, why);
}
