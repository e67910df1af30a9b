#include "steps/install_files.h"

#include <chrono>
#include <thread>

#include "platform/file_system.h"
#include "steps/install_texts.h"
#include "steps/path_limit.h"

StepOutcome InstallFiles(IStepHost& host) {
    const std::string source = host.Job().workFolder + "/temp";
    const std::string& target = host.Job().appFolder;
    if (!platform::PathExists(source) || !platform::PathExists(target)) {
        host.showError(TEXT_NOT_DOWNLOADED);
        return StepOutcome::Stop;
    }
    if (!CopyFolderTree(source, target)) host.showError(TEXT_NOT_DOWNLOADED);
    return StepOutcome::Next;
}

bool CopyFolderTree(std::string source, std::string target) {
    if (!FitsPathLimit(source + "\\*.*")) return false;  // cannot even be listed
    platform::CreateFolder(target);  // normally exists already
    platform::FolderListing listing;
    if (!listing.Open(source, platform::FolderListing::Detail::KindOnly)) return false;
    platform::FolderEntry entry;
    while (listing.Next(entry)) {
        const std::string sourceEntry = source + "\\" + entry.name;
        const std::string targetEntry = target + "\\" + entry.name;
        if (!FitsPathLimit(sourceEntry) || !FitsPathLimit(targetEntry)) continue;  // skipped
        if (entry.isFolder) {
            if (!IsDots(entry.name)) CopyFolderTree(sourceEntry, targetEntry);
        } else {
            platform::CopyFileOver(sourceEntry, targetEntry);  // a file in use stays old
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    listing.Close();
    return true;
}
