#include "steps/work_folder.h"

#include "platform/file_system.h"
#include "steps/path_limit.h"

StepOutcome PrepareWorkFolder(IStepHost& host) {
    const std::string& workFolder = host.Job().workFolder;
    // A folder left by an earlier run goes first; what cannot go stays, silently.
    if (platform::PathExists(workFolder)) DeleteFolderTree(workFolder);
    platform::CreateFolder(workFolder);
    return StepOutcome::Next;
}

StepOutcome RemoveWorkFolder(IStepHost& host) {
    DeleteFolderTree(host.Job().workFolder);
    return StepOutcome::Next;
}

bool DeleteFolderTree(const std::string& folder) {
    platform::FolderListing listing;
    if (!listing.Open(folder, platform::FolderListing::Detail::KindOnly)) return false;
    platform::FolderEntry entry;
    while (listing.Next(entry)) {
        if (IsDots(entry.name)) continue;
        const std::string path = folder + "\\" + entry.name;
        if (entry.isFolder) {
            DeleteFolderTree(path);
        } else if (!platform::DeleteFileAt(path)) {
            break;  // the rest of this folder stays as it is
        }
    }
    listing.Close();
    return platform::RemoveEmptyFolder(folder);
}
