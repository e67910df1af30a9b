#include "steps/unpack_package.h"

#include <memory>

#include "platform/file_system.h"
#include "steps/count_progress.h"
#include "steps/package_size.h"
#include "steps/work_folder.h"
#include "zip/zip_reader.h"

namespace {

void ClearEntry(ZipEntry& entry) {
    entry.index = 0;
    entry.name[0] = '\0';
    entry.uncompressedSize = 0;
}

// A package too large for the disk is not begun: filling the disk would
// only end in the same failure, with the disk full.
bool FitsOnDisk(const std::string& archivePath, const std::string& folder) {
    uint64_t size = 0;
    return PackageSize(archivePath, size) && size <= platform::FreeSpace(folder);
}

}  // namespace

bool UnpackArchive(const std::string& archivePath, const std::string& baseFolder,
                   const std::function<void(int32_t, int32_t)>& unpacked) {
    ZipHandlePtr zip(OpenZip(archivePath));
    if (!zip) return false;
    SetZipBaseFolder(zip.get(), baseFolder);
    ZipEntry entry;
    ClearEntry(entry);
    GetZipItem(zip.get(), -1, entry);
    const int32_t count = entry.index;
    for (int32_t index = 0; index < count; ++index) {
        ClearEntry(entry);
        // Half a package is no package: the first item that fails ends it.
        if (GetZipItem(zip.get(), index, entry) != ZIP_OK) return false;
        if (UnzipItem(zip.get(), index, entry.name) != ZIP_OK) return false;
        if (unpacked) unpacked(index + 1, count);
    }
    return true;
}

StepOutcome UnpackPackage(IStepHost& host) {
    const UpdateJob& job = host.Job();
    const std::string archivePath = job.workFolder + "\\" + job.packageFile;
    const std::string baseFolder = job.workFolder + "\\temp";
    std::unique_ptr<CountProgress> progress;
    const auto unpacked = [&](int32_t done, int32_t total) {
        if (!progress) progress = std::make_unique<CountProgress>(host, total);
        progress->Done(done);
    };
    // All or nothing: what cannot be unpacked whole leaves no temp, and the
    // install step then finds nothing to install and says so.
    if (!FitsOnDisk(archivePath, job.workFolder) || !UnpackArchive(archivePath, baseFolder, unpacked)) {
        DeleteFolderTree(baseFolder);
    }
    return StepOutcome::Next;
}
