#include "steps/download_package.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "platform/file_system.h"
#include "platform/http.h"
#include "steps/exception_text.h"
#include "steps/package_signature.h"

namespace {

constexpr uint32_t kTransferSize = 1024;
constexpr int kEmptyReadsAllowed = 10;
constexpr size_t kFileBufferSize = 256 * 1024;  // few large writes, whatever the piece size

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

void DownloadPackage(IStepHost& host, std::string packageFolder, std::string packageFile,
                     std::string workFolder) {
    try {
        const std::string update = "http://" + host.Job().serverHost + "/update/";
        const std::string url = packageFolder.empty()
                                    ? update + packageFile
                                    : update + packageFolder + "/" + packageFile;
        const std::string destination = workFolder + "/" + packageFile;
        const std::string& publicKey = host.Job().publicKey;
        if (publicKey.empty()) {
            DownloadToFile(url, destination);  // unpacking finds out what it gave
        } else if (!DownloadSignedPackage(host, publicKey, url, destination)) {
            return;
        }
        host.AdvanceTo(STEP_UNPACK);
    } catch (const std::exception& exception) {
        host.showError(ExceptionText(exception));
    }
}

uint32_t DownloadToFile(const std::string& url, const std::string& destination, PackageHash* hash) {
    platform::InternetSession root;
    if (!root.Open("MyWeb", platform::INTERNET_OPEN_TYPE_DIRECT)) return 0;
    // Returns once the reply's headers are in: an unreachable server leaves no file.
    platform::HttpRequest download;
    if (!download.OpenUrl(root, url, platform::INTERNET_FLAG_RELOAD)) return 0;
    std::vector<char> fileBuffer(kFileBufferSize);  // outlives the file, which flushes into it
    std::unique_ptr<FILE, FileCloser> file(std::fopen(platform::ToSystemPath(destination).c_str(), "wb"));
    if (!file) return 0;
    std::setvbuf(file.get(), fileBuffer.data(), _IOFBF, fileBuffer.size());

    std::vector<char> buffer(kTransferSize);
    uint32_t total = 0;
    int emptyReadsLeft = kEmptyReadsAllowed;
    for (;;) {
        uint32_t count = 0;
        download.Read(buffer.data(), kTransferSize, count);  // a failed read delivers 0 bytes
        const bool written = std::fwrite(buffer.data(), count, 1, file.get()) == 1;
        if (hash && count > 0) {
            if (written) hash->Add(buffer.data(), count);
            else hash->MarkIncomplete();
        }
        total += count;
        if (count == 0 && --emptyReadsLeft == 0) break;
    }
    if (hash && std::fflush(file.get()) != 0) hash->MarkIncomplete();
    return total;  // the file closes first, then the URL handle, then the root handle
}
