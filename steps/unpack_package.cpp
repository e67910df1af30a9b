#include "steps/unpack_package.h"

#include <memory>

#include "steps/count_progress.h"
#include "zip/zip_reader.h"

namespace {

void ClearEntry(ZipEntry& entry) {
    entry.index = 0;
    entry.name[0] = '\0';
    entry.uncompressedSize = 0;
}

}  // namespace

bool UnpackArchive(const std::string& archivePath, const std::string& baseFolder,
                   const std::function<void(int32_t, int32_t)>& unpacked) {
    ZipHandlePtr zip(OpenZip(archivePath));
    bool whole = zip != nullptr;
    SetZipBaseFolder(zip.get(), baseFolder);
    ZipEntry entry;
    ClearEntry(entry);
    GetZipItem(zip.get(), -1, entry);
    const int32_t count = entry.index;
    for (int32_t index = 0; index < count; ++index) {
        ClearEntry(entry);
        GetZipItem(zip.get(), index, entry);  // when it fails the name stays empty
        whole = UnzipItem(zip.get(), index, entry.name) == ZIP_OK && whole;
        if (unpacked) unpacked(index + 1, count);
    }
    CloseZip(zip.release());
    return whole;
}

StepOutcome UnpackPackage(IStepHost& host) {
    const UpdateJob& job = host.Job();
    // A missing or damaged package leaves temp incomplete.
    std::unique_ptr<CountProgress> progress;
    UnpackArchive(job.workFolder + "\\" + job.packageFile, job.workFolder + "\\temp",
                  [&](int32_t done, int32_t total) {
                      if (!progress) progress = std::make_unique<CountProgress>(host, total);
                      progress->Done(done);
                  });
    return StepOutcome::Next;
}
