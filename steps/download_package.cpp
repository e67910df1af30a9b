#include "steps/download_package.h"

#include <algorithm>
#include <vector>

#include "log/log_functions.h"
#include "net/http.h"
#include "net/transfer_floor.h"
#include "platform/path.h"
#include "steps/delta_update.h"
#include "steps/download_progress.h"
#include "steps/file_sink.h"
#include "steps/hash_sink.h"
#include "steps/package_resume.h"
#include "steps/package_signature.h"
#include "steps/release_check.h"
#include "steps/retry_wait.h"
#include "steps/server_url.h"

namespace {

const char* const kFunction = LogFunctionName(LogFunction::DownloadPackage);
constexpr uint32_t kTransferSize = 1024;
// A try gives the retries back only when it brought this much more than
// any try before: a server that drips a few bytes a try cannot hold the run.
constexpr uint64_t kGiveBackBytes = 1024 * 1024;

enum class BodyEnd {
    Whole,    // to its end, as its length or its last chunk says
    Cut,      // a read failed: code says why
    Refused,  // the sink took no more (a full disk)
    Stopped,  // the user asked to stop
};

// The reply's body into sink, counted in received. The body ends where the
// transport says it does (an empty read), at the first read that fails, or
// once it falls below the transfer floor (net/transfer_floor.h).
BodyEnd ReadBody(platform::IHttpReply& reply, IDownloadSink& sink, const std::atomic<bool>& stop, uint64_t& received,
                 uint32_t& code) {
    std::vector<char> buffer(kTransferSize);
    TransferFloor floor(received);
    while (!stop) {
        uint32_t count = 0;
        code = reply.Read(buffer.data(), kTransferSize, count);
        if (count > 0 && !sink.Add(buffer.data(), count)) return BodyEnd::Refused;
        received += count;
        if (stop) break;
        // A body dripped below the floor is cut as a stalled one is.
        if (code == 0 && count > 0 && !floor.Holds(received)) code = platform::ERROR_INTERNET_TIMEOUT;
        if (code != 0) return BodyEnd::Cut;
        if (count == 0) return BodyEnd::Whole;
    }
    return BodyEnd::Stopped;
}

std::string Header(const platform::IHttpReply& reply, const char* name) {
    std::string value;
    return reply.Header(name, value) ? value : std::string();
}

std::string OfTotal(uint64_t total) { return total == kUnknownLength ? "?" : std::to_string(total); }

// How one try of the package ended.
struct TryEnd {
    bool whole = false;
    bool again = false;  // a new request at once, from byte 0 (a resume that did not fit)
    TryFailure failure;
};

// At most the release manifest's length of the package is taken: a server
// that sends more (or says it will) is refused there, never read to its end.
class CappedSink : public IDownloadSink {
public:
    CappedSink(IDownloadSink& next, uint64_t cap) : next_(next), cap_(cap) {}
    bool SetLength(uint64_t length) override {
        if (length != kUnknownLength && length > cap_) return Exceeded();
        return next_.SetLength(length);
    }
    bool Add(const char* data, size_t size) override {
        if (size > cap_ - taken_) return Exceeded();
        taken_ += size;
        return next_.Add(data, size);
    }
    // A try that starts again from byte 0.
    void Restart() { taken_ = 0; }
    uint64_t Taken() const { return taken_; }
    bool exceeded = false;

private:
    bool Exceeded() {
        exceeded = true;
        return false;
    }
    IDownloadSink& next_;
    const uint64_t cap_;
    uint64_t taken_ = 0;
};

// The package's tries: each one goes on from where the one before broke
// off, when the server can say that the package is still the same.
class PackageFetch {
public:
    PackageFetch(IStepHost& host, const std::string& url, FileSink& file, HashSink* hashed = nullptr,
                 CappedSink* capped = nullptr)
        : host_(host), url_(url), file_(file), hashed_(hashed), capped_(capped),
          progress_(capped   ? static_cast<IDownloadSink&>(*capped)
                    : hashed ? static_cast<IDownloadSink&>(*hashed)
                             : file,
                    host) {}

    // True when the package arrived whole. The retries count the tries in a
    // row that brought the package no further: one that kept 1 MiB beyond
    // any kept before gives them back, so a link that breaks often still
    // brings a large package whole, and one that only ever repeats the same
    // bytes (a server without ranges) runs out of them.
    bool Run() {
        const int retries = RetryCount(host_.Job().retries);
        uint64_t furthest = 0;
        for (int made = 0;;) {
            const TryEnd end = Try(made >= retries);
            if (end.whole) return true;
            if (end.again) continue;
            if (point_.received >= furthest + kGiveBackBytes) made = 0;
            furthest = std::max(furthest, point_.received);
            if (!MayRetry(host_, made, end.failure)) return false;
            ++made;
            if (!WaitToRetry(host_, kFunction, made, end.failure, url_)) return false;
        }
    }

private:
    TryEnd Try(bool last) {
        TryEnd end;
        // Without a validator the bytes kept cannot be vouched for as the start of today's package.
        if (point_.received > 0 && !CanResume(point_)) StartAgain();
        const bool ranged = CanResume(point_);
        std::unique_ptr<platform::IHttpReply> reply;
        platform::HttpRequest asked = PackageRequest(url_);
        AskForTheRest(point_, asked);
        end.failure.code = host_.Http().Send(asked, &host_.StopRequested(), reply);
        if (end.failure.code != 0) return end;
        const uint32_t status = reply->Status();
        end.failure.status = status;
        // A reply that says "later" is no part of the package, unless no try is left.
        if (StatusCanPass(status) && !last) {
            end.failure.retryAfter = Header(*reply, "Retry-After");
            return end;
        }
        uint64_t total = kUnknownLength;
        if (ranged) {
            switch (JudgeResumeReply(point_, status, Header(*reply, "Content-Range"), total)) {
            case ResumeVerdict::Append:
                Note("resume at byte " + std::to_string(point_.received) + " of " + OfTotal(total));
                point_.total = total;
                break;
            case ResumeVerdict::Misfit:
                Refused(status == 206 ? "Content-Range " + Header(*reply, "Content-Range")
                                      : "HTTP status " + std::to_string(status));
                StartAgain();
                if (misfitSeen_) {
                    end.failure.final = true;  // a second one: this server cannot resume
                    return end;
                }
                misfitSeen_ = true;
                end.again = true;
                return end;
            case ResumeVerdict::Restart:
                Refused("HTTP status " + std::to_string(status));
                StartAgain();
                break;
            }
        }
        if (point_.received == 0) {
            uint64_t length = kUnknownLength;
            if (!reply->ContentLength(length)) length = kUnknownLength;
            point_.total = length;
            point_.validator = ResumeValidator(Header(*reply, "ETag"), Header(*reply, "Last-Modified"));
        }
        if (!progress_.SetLength(point_.total)) {
            end.failure.final = true;  // no room, or no file
            return end;
        }
        uint32_t code = 0;
        switch (ReadBody(*reply, progress_, host_.StopRequested(), point_.received, code)) {
        case BodyEnd::Whole:
            // A body short of its announced length is cut, whatever the transport said.
            end.whole = point_.total == kUnknownLength || point_.received >= point_.total;
            if (!end.whole) end.failure.code = platform::ERROR_INTERNET_CONNECTION_ABORTED;
            return end;
        case BodyEnd::Cut:
            end.failure.code = code;
            return end;
        case BodyEnd::Refused:
        case BodyEnd::Stopped:
            end.failure.final = true;
            return end;
        }
        return end;
    }

    // Nothing kept: the file emptied, a new hash, the count from 0.
    void StartAgain() {
        point_ = ResumePoint();
        file_.Restart();
        if (hashed_) hashed_->Restart();
        if (capped_) capped_->Restart();
        progress_.Restart();
    }

    void Note(const std::string& what) {
        host_.Log().write(kFunction, __LINE__, LOG_INFO, (what + " (" + url_ + ")").c_str());
    }
    void Refused(const std::string& why) { Note("resume refused : " + why + ", again from byte 0"); }

    IStepHost& host_;
    const std::string url_;
    FileSink& file_;
    HashSink* hashed_;
    CappedSink* capped_;
    ProgressSink progress_;
    ResumePoint point_;
    bool misfitSeen_ = false;
};

// With a PUBLIC_KEY: the release checked first, then the package hashed as
// the file takes it, kept only when its signature holds and it is the
// release's package.
StepOutcome DownloadSignedPackage(IStepHost& host, const std::string& url, const std::string& packageFile,
                                  FileSink& file) {
    std::vector<MinisignPublicKey> keys;
    if (!ParseUpdateKeys(host, keys)) return StepOutcome::Stop;  // nothing fetched
    if (!ReleaseHolds(host, keys, url, packageFile)) return StepOutcome::Stop;  // nothing of the package fetched
    switch (FetchByDelta(host, url)) {
    case DeltaOutcome::Ready:
        host.Job().byDelta = true;
        return StepOutcome::Next;
    case DeltaOutcome::Stopped:
        return StepOutcome::Stop;
    case DeltaOutcome::Whole:
        break;
    }
    const uint64_t length = host.Job().release->manifest.packageLength;
    HashSink hashed(file);
    CappedSink capped(hashed, length);
    const bool whole = PackageFetch(host, url, file, &hashed, &capped).Run();
    if (host.StopRequested()) {
        file.Remove();
        return StepOutcome::Stop;
    }
    if (capped.exceeded) {
        file.Remove();
        RefuseRelease(host, "the package is longer than the release manifest's " + std::to_string(length) + " bytes");
        return StepOutcome::Stop;
    }
    const bool kept = file.KeepWhole() && whole;
    const PackageDigest digest = hashed.Hash().Final();
    const SignatureFinding signature = FindSignature(host, keys, url + ".minisig", digest, kept);
    if (signature.stopped || host.StopRequested()) {
        file.Remove();
        return StepOutcome::Stop;
    }
    // What is refused is gone before the refusal shows.
    if (!signature.holds) {
        file.Remove();
        RefuseSigned(host, "signature refused : " + signature.line);
        return StepOutcome::Stop;
    }
    host.Log().write(kFunction, __LINE__, LOG_INFO, ("signature : " + signature.line).c_str());
    const std::string mismatch = PackageMismatch(host.Job().release->manifest, capped.Taken(), digest);
    if (mismatch.empty()) return StepOutcome::Next;
    file.Remove();
    RefuseRelease(host, mismatch);
    return StepOutcome::Stop;
}

}  // namespace

StepOutcome DownloadPackage(IStepHost& host, const std::string& packageFolder,
                            const std::string& packageFile, const std::string& workFolder) {
    const std::string path = packageFolder.empty() ? "/update/" + packageFile
                                                   : "/update/" + packageFolder + "/" + packageFile;
    const std::string url = ServerUrl(host.Job(), path);
    FileSink file(platform::JoinPath(workFolder, packageFile));
    if (!host.Job().publicKey.empty()) return DownloadSignedPackage(host, url, packageFile, file);
    PackageFetch(host, url, file).Run();
    if (host.StopRequested()) {
        file.Remove();
        return StepOutcome::Stop;
    }
    file.KeepWhole();  // unpacking finds out what it gave
    return StepOutcome::Next;
}

platform::HttpRequest PackageRequest(const std::string& url) {
    platform::HttpRequest request;
    request.url = url;
    request.agent = "MyWeb";
    return request;
}

uint32_t DownloadToSink(const std::string& url, IDownloadSink& sink, const std::atomic<bool>& stop,
                        platform::IHttpTransport& http) {
    // Returns once the reply's headers are in: an unreachable server leaves no file.
    std::unique_ptr<platform::IHttpReply> download;
    if (http.Send(PackageRequest(url), &stop, download) != 0) return 0;
    uint64_t length = kUnknownLength;
    if (!download->ContentLength(length)) length = kUnknownLength;
    if (!sink.SetLength(length)) return 0;
    uint64_t received = 0;
    uint32_t code = 0;
    if (ReadBody(*download, sink, stop, received, code) == BodyEnd::Refused) return 0;
    return static_cast<uint32_t>(received);  // the reply lets its connection go
}

uint32_t DownloadToFile(const std::string& url, const std::string& destination, platform::IHttpTransport& http) {
    const std::atomic<bool> never{false};
    FileSink file(destination);
    const uint32_t total = DownloadToSink(url, file, never, http);
    return file.KeepWhole() ? total : 0;
}
