#include "steps/unpack_package.h"

#include <memory>

#include "platform/file_system.h"
#include "platform/path.h"
#include "steps/count_progress.h"
#include "steps/delta_update.h"
#include "steps/package_size.h"
#include "steps/release_check.h"
#include "steps/work_folder.h"
#include "zip/unpack_pool.h"
#include "zip/zip_reader.h"

namespace {

// A package too large for the disk is not begun: filling the disk would
// only end in the same failure, with the disk full.
bool FitsOnDisk(const std::string& archivePath, const std::string& folder) {
    uint64_t size = 0;
    if (!PackageSize(archivePath, size)) return false;
    // 0: the room cannot be learnt; the writes then tell.
    const uint64_t room = platform::FreeSpace(folder);
    return room == 0 || size <= room;
}

}  // namespace

bool UnpackArchive(const std::string& archivePath, const std::string& baseFolder,
                   const std::function<void(int32_t, int32_t)>& unpacked) {
    ZipHandlePtr zip(OpenZip(archivePath));
    if (!zip) return false;
    SetZipBaseFolder(zip.get(), baseFolder);
    // Half a package is no package: any item that fails fails the whole.
    const bool whole = UnzipAllItems(zip.get(), UnpackThreadCount(), unpacked) == ZIP_OK;
    CloseZip(zip.release());
    return whole;
}

StepOutcome UnpackPackage(IStepHost& host) {
    const UpdateJob& job = host.Job();
    // Each item came checked against the release as it was written.
    if (job.byDelta) return StepOutcome::Next;
    const std::string archivePath = platform::JoinPath(job.workFolder, job.packageFile);
    const std::string baseFolder = UnpackedFolder(job);
    std::unique_ptr<CountProgress> progress;
    const auto unpacked = [&](int32_t done, int32_t total) {
        if (!progress) progress = std::make_unique<CountProgress>(host, total);
        progress->Done(done);
    };
    // All or nothing: what cannot be unpacked whole leaves no temp, and the
    // install step then finds nothing to install and says so.
    if (!FitsOnDisk(archivePath, job.workFolder) || !UnpackArchive(archivePath, baseFolder, unpacked)) {
        DeleteFolderTree(baseFolder);
        return StepOutcome::Next;
    }
    // A signed release installs only what its manifest lists, as it lists it.
    const std::string mismatch = job.release ? UnpackedTreeMismatch(job.release->manifest, baseFolder) : "";
    if (!mismatch.empty()) {
        DeleteFolderTree(baseFolder);
        platform::DeleteFileAt(archivePath);
        RefuseRelease(host, mismatch);
        return StepOutcome::Stop;
    }
    return StepOutcome::Next;
}
