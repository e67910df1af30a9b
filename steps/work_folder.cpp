#include "steps/work_folder.h"

#include "platform/file_system.h"
#include "platform/path.h"
#include "res/window_texts.h"

StepOutcome PrepareWorkFolder(IStepHost& host) {
    const std::string& workFolder = host.Job().workFolder;
    // A folder (or a link) left by an earlier run goes first; what cannot go
    // stays, silently. The folder made then is a real one, never a link's target.
    if (platform::PathExists(workFolder)) DeleteFolderTree(workFolder);
    platform::CreateFolder(workFolder);
    // A link that could not go is never worked through: what it leads to
    // is no work folder of ours.
    platform::FolderListing folder;
    if (!folder.OpenTree(workFolder)) {
        host.showError(res::WindowText(res::Text::NotDownloaded));
        return StepOutcome::Stop;
    }
    return StepOutcome::Next;
}

StepOutcome RemoveWorkFolder(IStepHost& host) {
    DeleteFolderTree(host.Job().workFolder);
    return StepOutcome::Next;
}

namespace {

bool DeleteSubTree(const platform::FolderListing& parent, const std::string& name);

// Empties an open folder; a file that cannot go ends the listing there, and
// the rest of that folder stays as it is.
void DeleteContents(platform::FolderListing& listing) {
    platform::FolderEntry entry;
    while (listing.Next(entry)) {
        if (platform::IsDots(entry.name)) continue;
        if (entry.isFolder) {
            DeleteSubTree(listing, entry.name);
        } else if (!listing.DeleteEntry(entry.name)) {
            break;
        }
    }
}

// A folder listed in parent; a link put in its place meanwhile goes itself.
bool DeleteSubTree(const platform::FolderListing& parent, const std::string& name) {
    platform::FolderListing listing;
    if (!listing.OpenSubFolder(parent, name)) {
        return parent.IsLinkEntry(name) && parent.DeleteEntry(name);
    }
    DeleteContents(listing);
    listing.Close();
    return parent.RemoveEmptyEntry(name);
}

}  // namespace

bool DeleteFolderTree(const std::string& folder) {
    // A link in the folder's place goes itself; what it points to stays.
    if (platform::IsSymbolicLink(folder)) return platform::DeleteFileAt(folder);
    platform::FolderListing listing;
    if (!listing.OpenTree(folder)) return false;
    DeleteContents(listing);
    listing.Close();
    return platform::RemoveEmptyFolder(folder);
}
