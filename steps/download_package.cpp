#include "steps/download_package.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "platform/file_system.h"
#include "steps/exception_text.h"
#include "platform/http.h"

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

// The body into file, in the transfer's pieces; false at the first piece that
// cannot be written. total counts the bytes read.
bool CopyBody(platform::HttpRequest& download, FILE* file, uint32_t& total) {
    std::vector<char> buffer(kTransferSize);
    int emptyReadsLeft = kEmptyReadsAllowed;
    for (;;) {
        uint32_t count = 0;
        download.Read(buffer.data(), kTransferSize, count);  // a failed read delivers 0 bytes
        if (count > 0 && std::fwrite(buffer.data(), count, 1, file) != 1) return false;
        total += count;
        if (count == 0 && --emptyReadsLeft == 0) return true;
    }
}

}  // namespace

void DownloadPackage(IStepHost& host, std::string packageFolder, std::string packageFile,
                     std::string workFolder) {
    try {
        const std::string update = "http://" + host.Job().serverHost + "/update/";
        const std::string url = packageFolder.empty()
                                    ? update + packageFile
                                    : update + packageFolder + "/" + packageFile;
        DownloadToFile(url, workFolder + "/" + packageFile);  // unpacking finds out what it gave
        host.AdvanceTo(STEP_UNPACK);
    } catch (const std::exception& exception) {
        host.showError(ExceptionText(exception));
    }
}

uint32_t DownloadToFile(const std::string& url, const std::string& destination) {
    platform::InternetSession root;
    if (!root.Open("MyWeb", platform::INTERNET_OPEN_TYPE_DIRECT)) return 0;
    // Returns once the reply's headers are in: an unreachable server leaves no file.
    platform::HttpRequest download;
    if (!download.OpenUrl(root, url, platform::INTERNET_FLAG_RELOAD)) return 0;
    if (!FitsFreeSpace(download, destination)) return 0;
    std::vector<char> fileBuffer(kFileBufferSize);  // outlives the file, which flushes into it
    std::unique_ptr<FILE, FileCloser> file(std::fopen(platform::ToSystemPath(destination).c_str(), "wb"));
    if (!file) return 0;
    std::setvbuf(file.get(), fileBuffer.data(), _IOFBF, fileBuffer.size());

    uint32_t total = 0;
    // The file closes first, then the URL handle, then the root handle.
    if (CopyBody(download, file.get(), total) && std::fclose(file.release()) == 0) return total;
    // A full disk: no part of a package is left to unpack, and the room is given back.
    file.reset();
    platform::DeleteFileAt(destination);
    return 0;
}
