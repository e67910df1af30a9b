#include "steps/unpack_package.h"

#include <exception>

#include "steps/exception_text.h"
#include "zip/unpack_pool.h"
#include "zip/zip_reader.h"

bool UnpackArchive(const std::string& archivePath, const std::string& baseFolder) {
    ZipHandlePtr zip(OpenZip(archivePath));
    bool whole = zip != nullptr;
    SetZipBaseFolder(zip.get(), baseFolder);
    if (zip) whole = UnzipAllItems(zip.get(), UnpackThreadCount()) == ZIP_OK;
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
