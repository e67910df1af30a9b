#include "steps/unpack_package.h"

#include <cstring>
#include <exception>

#include "zip/zip_reader.h"

namespace {

// The error text of an exception is shown at most this long.
constexpr size_t kMessageLimit = 1023;

void ClearEntry(ZipEntry& entry) {
    entry.index = 0;
    entry.name[0] = '\0';
    entry.uncompressedSize = 0;
}

// Every item in turn. The codes are not looked at: a missing or damaged
// package leaves temp incomplete, and the install step works on what is there.
void UnpackArchive(const std::string& archivePath, const std::string& baseFolder) {
    ZipHandlePtr zip(OpenZip(archivePath));
    SetZipBaseFolder(zip.get(), baseFolder);
    ZipEntry entry;
    ClearEntry(entry);
    GetZipItem(zip.get(), -1, entry);
    const int32_t count = entry.index;
    for (int32_t index = 0; index < count; ++index) {
        ClearEntry(entry);
        GetZipItem(zip.get(), index, entry);  // when it fails the name stays empty
        UnzipItem(zip.get(), index, entry.name);
    }
    CloseZip(zip.release());
}

}  // namespace

void UnpackPackage(IStepHost& host) {
    const UpdateJob& job = host.Job();
    const std::string archivePath = job.workFolder + "\\" + job.packageFile;
    const std::string baseFolder = job.workFolder + "\\temp";
    try {
        UnpackArchive(archivePath, baseFolder);
        host.AdvanceTo(STEP_INSTALL);
    } catch (const std::exception& error) {
        const char* message = error.what();
        host.showError(std::string(message, strnlen(message, kMessageLimit)));
    }
}
