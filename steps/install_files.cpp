#include "steps/install_files.h"

#include <chrono>
#include <thread>

#include "platform/file_system.h"
#include "steps/count_progress.h"
#include "steps/install_texts.h"
#include "steps/path_limit.h"

StepOutcome InstallFiles(IStepHost& host) {
    const std::string source = host.Job().workFolder + "/temp";
    const std::string& target = host.Job().appFolder;
    if (!platform::PathExists(source) || !platform::PathExists(target)) {
        host.showError(TEXT_NOT_DOWNLOADED);
        return StepOutcome::Stop;
    }
    CountProgress progress(host, CountFiles(source));
    uint64_t done = 0;
    if (!CopyFolderTree(source, target, [&] { progress.Done(++done); })) host.showError(TEXT_NOT_DOWNLOADED);
    return StepOutcome::Next;
}

uint64_t CountFiles(const std::string& folder) {
    if (!FitsPathLimit(folder + "\\*.*")) return 0;
    platform::FolderListing listing;
    if (!listing.Open(folder, platform::FolderListing::Detail::KindOnly)) return 0;
    uint64_t count = 0;
    platform::FolderEntry entry;
    while (listing.Next(entry)) {
        const std::string path = folder + "\\" + entry.name;
        if (!FitsPathLimit(path)) continue;
        if (!entry.isFolder) {
            ++count;
        } else if (!IsDots(entry.name)) {
            count += CountFiles(path);
        }
    }
    return count;
}

bool CopyFolderTree(std::string source, std::string target, const std::function<void()>& copied) {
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
            if (!IsDots(entry.name)) CopyFolderTree(sourceEntry, targetEntry, copied);
        } else {
            platform::CopyFileOver(sourceEntry, targetEntry);  // a file in use stays old
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (copied) copied();
        }
    }
    listing.Close();
    return true;
}
