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

namespace {

constexpr auto kKindOnly = platform::FolderListing::Detail::KindOnly;

using Copied = std::function<void()>;

void CopyContents(platform::FolderListing& listing, const std::string& source,
                  const std::string& target, const Copied& copied);

// Sub-folder name of parent (named source) over target; never entered
// through a link, even one swapped in after the listing saw a folder.
void CopySubTree(const platform::FolderListing& parent, const std::string& name,
                 const std::string& source, const std::string& target, const Copied& copied) {
    if (!FitsPathLimit(source + "\\*.*")) return;  // cannot even be listed
    platform::CreateFolder(target);
    platform::FolderListing listing;
    if (listing.OpenSubFolder(parent, name, kKindOnly)) CopyContents(listing, source, target, copied);
}

// Every entry of the open folder named source over the same name in target.
void CopyContents(platform::FolderListing& listing, const std::string& source,
                  const std::string& target, const Copied& copied) {
    platform::FolderEntry entry;
    while (listing.Next(entry)) {
        const std::string sourceEntry = source + "\\" + entry.name;
        const std::string targetEntry = target + "\\" + entry.name;
        if (!FitsPathLimit(sourceEntry) || !FitsPathLimit(targetEntry)) continue;  // skipped
        if (entry.isFolder) {
            if (!IsDots(entry.name)) CopySubTree(listing, entry.name, sourceEntry, targetEntry, copied);
        } else {
            // A link is no folder: it fails here and is never copied.
            platform::CopyFileOver(listing, entry.name, targetEntry);  // a file in use stays old
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (copied) copied();
        }
    }
}

// The files of the open folder named folder and below, as CopyContents walks them.
uint64_t CountContents(platform::FolderListing& listing, const std::string& folder) {
    uint64_t count = 0;
    platform::FolderEntry entry;
    while (listing.Next(entry)) {
        const std::string path = folder + "\\" + entry.name;
        if (!FitsPathLimit(path)) continue;
        if (!entry.isFolder) {
            ++count;
            continue;
        }
        platform::FolderListing sub;
        if (!IsDots(entry.name) && FitsPathLimit(path + "\\*.*") && sub.OpenSubFolder(listing, entry.name, kKindOnly)) {
            count += CountContents(sub, path);
        }
    }
    return count;
}

}  // namespace

uint64_t CountFiles(const std::string& folder) {
    platform::FolderListing listing;
    if (!FitsPathLimit(folder + "\\*.*") || !listing.OpenTree(folder, kKindOnly)) return 0;
    return CountContents(listing, folder);
}

bool CopyFolderTree(std::string source, std::string target, const Copied& copied) {
    if (!FitsPathLimit(source + "\\*.*")) return false;  // cannot even be listed
    platform::CreateFolder(target);  // normally exists already
    platform::FolderListing listing;
    if (!listing.OpenTree(source, kKindOnly)) return false;
    CopyContents(listing, source, target, copied);
    return true;
}
