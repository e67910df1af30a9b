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

// The folder a file goes into: a\b/p.zip -> a\b
std::string FolderOf(const std::string& file) {
    const size_t separator = file.find_last_of("/\\");
    return separator == std::string::npos ? "." : file.substr(0, separator);
}

// A package announced larger than the room left could only fill the disk.
bool FitsFreeSpace(const platform::HttpRequest& download, const std::string& destination) {
    uint64_t length = 0;
    return !download.ContentLength(length) || length <= platform::FreeSpace(FolderOf(destination));
}

// The body into file, in the transfer's pieces, and into hash (if any) as
// the file takes them; false at the first piece that cannot be written.
// total counts the bytes read.
bool CopyBody(platform::HttpRequest& download, FILE* file, uint32_t& total, PackageHash* hash) {
    std::vector<char> buffer(kTransferSize);
    int emptyReadsLeft = kEmptyReadsAllowed;
    for (;;) {
        uint32_t count = 0;
        download.Read(buffer.data(), kTransferSize, count);  // a failed read delivers 0 bytes
        if (count > 0 && std::fwrite(buffer.data(), count, 1, file) != 1) return false;
        if (hash && count > 0) hash->Add(buffer.data(), count);
        total += count;
        if (count == 0 && --emptyReadsLeft == 0) return true;
    }
}

// No file keeps the package: 0, and the hash (if any) knows its bytes were not kept.
uint32_t NoPackage(PackageHash* hash) {
    if (hash) hash->MarkIncomplete();
    return 0;
}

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
    if (!FitsFreeSpace(download, destination)) return NoPackage(hash);
    std::vector<char> fileBuffer(kFileBufferSize);  // outlives the file, which flushes into it
    std::unique_ptr<FILE, FileCloser> file(std::fopen(platform::ToSystemPath(destination).c_str(), "wb"));
    if (!file) return NoPackage(hash);
    std::setvbuf(file.get(), fileBuffer.data(), _IOFBF, fileBuffer.size());

    uint32_t total = 0;
    // The file closes first, then the URL handle, then the root handle.
    if (CopyBody(download, file.get(), total, hash) && std::fclose(file.release()) == 0) return total;
    // A full disk: no part of a package is left to unpack, and the room is given back.
    file.reset();
    platform::DeleteFileAt(destination);
    return NoPackage(hash);
}
