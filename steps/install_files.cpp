#include "steps/install_files.h"

#include <chrono>
#include <thread>

#include "platform/file_system.h"
#include "steps/install_texts.h"
#include "steps/path_limit.h"

void InstallFiles(IStepHost& host) {
    const std::string source = host.Job().workFolder + "/temp";
    const std::string& target = host.Job().appFolder;
    if (!platform::PathExists(source) || !platform::PathExists(target)) {
        host.showError(TEXT_NOT_DOWNLOADED);
        return;
    }
    if (!CopyFolderTree(source, target)) host.showError(TEXT_NOT_DOWNLOADED);
    host.AdvanceTo(STEP_CLEANUP);
}

namespace {

constexpr auto kKindOnly = platform::FolderListing::Detail::KindOnly;

void CopyContents(platform::FolderListing& listing, const std::string& source,
                  const std::string& target);

// Sub-folder name of parent (named source) over target; never entered
// through a link, even one swapped in after the listing saw a folder.
void CopySubTree(const platform::FolderListing& parent, const std::string& name,
                 const std::string& source, const std::string& target) {
    if (!FitsPathLimit(source + "\\*.*")) return;  // cannot even be listed
    platform::CreateFolder(target);
    platform::FolderListing listing;
    if (listing.OpenSubFolder(parent, name, kKindOnly)) CopyContents(listing, source, target);
}

// Every entry of the open folder named source over the same name in target.
void CopyContents(platform::FolderListing& listing, const std::string& source,
                  const std::string& target) {
    platform::FolderEntry entry;
    while (listing.Next(entry)) {
        const std::string sourceEntry = source + "\\" + entry.name;
        const std::string targetEntry = target + "\\" + entry.name;
        if (!FitsPathLimit(sourceEntry) || !FitsPathLimit(targetEntry)) continue;  // skipped
        if (entry.isFolder) {
            if (!IsDots(entry.name)) CopySubTree(listing, entry.name, sourceEntry, targetEntry);
        } else {
            // A link is no folder: it fails here and is never copied.
            platform::CopyFileOver(listing, entry.name, targetEntry);  // a file in use stays old
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

}  // namespace

bool CopyFolderTree(std::string source, std::string target) {
    if (!FitsPathLimit(source + "\\*.*")) return false;  // cannot even be listed
    platform::CreateFolder(target);  // normally exists already
    platform::FolderListing listing;
    if (!listing.OpenTree(source, kKindOnly)) return false;
    CopyContents(listing, source, target);
    return true;
}
