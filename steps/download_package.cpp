#include "steps/download_package.h"

#include <vector>

#include "platform/http.h"
#include "platform/path.h"
#include "steps/download_progress.h"
#include "steps/file_sink.h"
#include "steps/hash_sink.h"
#include "steps/package_signature.h"

namespace {

constexpr uint32_t kTransferSize = 1024;
constexpr int kEmptyReadsAllowed = 10;

// The package into sink, its bytes on the bar's text; false when the user
// asked to stop (the partial package is gone then).
bool Transfer(IStepHost& host, const std::string& url, FileSink& file, IDownloadSink& sink) {
    ProgressSink progress(sink, host);
    DownloadToSink(url, progress, host.StopRequested(), host.Http());
    if (!host.StopRequested()) return true;
    file.Remove();
    return false;
}

// With a PUBLIC_KEY: hashed as the file takes it, kept only when its
// signature holds.
StepOutcome DownloadSignedPackage(IStepHost& host, const std::string& url, FileSink& file) {
    MinisignPublicKey key;
    if (!ParseUpdateKey(host, key)) return StepOutcome::Stop;  // nothing fetched
    PackageHash hash;
    HashSink hashed(file, hash);
    if (!Transfer(host, url, file, hashed)) return StepOutcome::Stop;
    if (!file.KeepWhole()) hash.MarkIncomplete();
    if (SignatureHolds(host, key, url + ".minisig", hash)) return StepOutcome::Next;
    file.Remove();
    return StepOutcome::Stop;
}

}  // namespace

StepOutcome DownloadPackage(IStepHost& host, const std::string& packageFolder,
                            const std::string& packageFile, const std::string& workFolder) {
    const std::string update = "http://" + host.Job().serverHost + "/update/";
    const std::string url =
        packageFolder.empty() ? update + packageFile : update + packageFolder + "/" + packageFile;
    FileSink file(platform::JoinPath(workFolder, packageFile));
    if (!host.Job().publicKey.empty()) return DownloadSignedPackage(host, url, file);
    if (!Transfer(host, url, file, file)) return StepOutcome::Stop;
    file.KeepWhole();  // unpacking finds out what it gave
    return StepOutcome::Next;
}

uint32_t OpenPackageUrl(IHttpClient& http, const std::string& url, const std::atomic<bool>& stop,
                        std::unique_ptr<IHttpRequest>& request) {
    return http.OpenUrl("MyWeb", platform::INTERNET_OPEN_TYPE_DIRECT, url, platform::INTERNET_FLAG_RELOAD, stop,
                        request);
}

uint32_t DownloadToSink(const std::string& url, IDownloadSink& sink, const std::atomic<bool>& stop,
                        IHttpClient& http) {
    // Returns once the reply's headers are in: an unreachable server leaves no file.
    std::unique_ptr<IHttpRequest> download;
    if (OpenPackageUrl(http, url, stop, download) != 0) return 0;
    uint64_t length = kUnknownLength;
    if (!download->ContentLength(length)) length = kUnknownLength;
    if (!sink.SetLength(length)) return 0;

    std::vector<char> buffer(kTransferSize);
    uint32_t total = 0;
    int emptyReadsLeft = kEmptyReadsAllowed;
    while (!stop) {
        uint32_t count = 0;
        download->Read(buffer.data(), kTransferSize, count);  // a failed read delivers 0 bytes
        if (count > 0 && !sink.Add(buffer.data(), count)) return 0;
        total += count;
        if (count == 0 && --emptyReadsLeft == 0) break;
    }
    return total;  // the request releases its handles: URL, then root
}

uint32_t DownloadToFile(const std::string& url, const std::string& destination, IHttpClient& http) {
    const std::atomic<bool> never{false};
    FileSink file(destination);
    const uint32_t total = DownloadToSink(url, file, never, http);
    return file.KeepWhole() ? total : 0;
}
