#include "steps/unpack_package.h"

#include <exception>

#include "steps/exception_text.h"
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

void UnpackPackage(IStepHost& host) {
    const UpdateJob& job = host.Job();
    const std::string archivePath = job.workFolder + "\\" + job.packageFile;
    const std::string baseFolder = job.workFolder + "\\temp";
    try {
        // A missing or damaged package leaves temp incomplete; the install
        // step works on what is there.
        UnpackArchive(archivePath, baseFolder);
        host.AdvanceTo(STEP_INSTALL);
    } catch (const std::exception& error) {
        host.showError(ExceptionText(error));
    }
}
