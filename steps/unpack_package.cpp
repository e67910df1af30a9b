#include "steps/unpack_package.h"

#include "zip/zip_reader.h"

namespace {

void ClearEntry(ZipEntry& entry) {
    entry.index = 0;
    entry.name[0] = '\0';
    entry.uncompressedSize = 0;
}

}  // namespace

bool UnpackArchive(const std::string& archivePath, const std::string& baseFolder) {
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
    }
    CloseZip(zip.release());
    return whole;
}

StepOutcome UnpackPackage(IStepHost& host) {
    const UpdateJob& job = host.Job();
    // A missing or damaged package leaves temp incomplete.
    UnpackArchive(job.workFolder + "\\" + job.packageFile, job.workFolder + "\\temp");
    return StepOutcome::Next;
}
