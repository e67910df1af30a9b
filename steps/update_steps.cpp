/*
 * Offers the steps as methods that forward to the free functions with the shared host_, adding no
 * checks or order of their own.
 */
#include "steps/update_steps.h"

#include "steps/download_package.h"
#include "steps/install_files.h"
#include "steps/query_version.h"
#include "steps/relaunch.h"
#include "steps/unpack_package.h"
#include "steps/work_folder.h"

std::pair<std::string, std::string> UpdateSteps::QueryVersion(const std::string& targetProgram) {
    // Without the leading :: the name would find this member, which takes no host.
    return ::QueryVersion(host_, targetProgram);
}

void UpdateSteps::PrepareWorkFolder() { ::PrepareWorkFolder(host_); }

void UpdateSteps::DownloadPackage(const std::string& packageFolder, const std::string& packageFile,
                                  const std::string& workFolder) {
    ::DownloadPackage(host_, packageFolder, packageFile, workFolder);
}

void UpdateSteps::UnpackPackage() { ::UnpackPackage(host_); }
void UpdateSteps::InstallFiles() { ::InstallFiles(host_); }
void UpdateSteps::RemoveWorkFolder() { ::RemoveWorkFolder(host_); }
// The Close outcome is dropped: this starts the program but passes on no request to close.
void UpdateSteps::LaunchTargetAndClose() { ::LaunchTargetAndClose(host_); }
