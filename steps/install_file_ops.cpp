#include "steps/install_file_ops.h"

#include "platform/durable_files.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace {

class SystemOps : public IInstallFileOps {
public:
    bool Exists(const std::string& path) override { return platform::PathExists(path); }
    bool IsLink(const std::string& path) override { return platform::IsSymbolicLink(path); }
    bool ListFolder(const std::string& folder, std::vector<InstallEntry>& entries) override {
        platform::FolderListing listing;
        if (!listing.OpenTree(folder)) return false;
        platform::FolderEntry entry;
        while (listing.Next(entry)) {
            if (platform::IsDots(entry.name)) continue;
            InstallEntry listed;
            listed.name = entry.name;
            listed.isFolder = entry.isFolder;
            listed.isLink = !entry.isFolder && listing.IsLinkEntry(entry.name);
            entries.push_back(listed);
        }
        return true;
    }
    bool SameFileSystem(const std::string& a, const std::string& b) override { return platform::SameFileSystem(a, b); }
    bool CanReplace(const std::string& target) override { return platform::CanReplace(target); }
    bool KeepsRunningFileInPlace(const std::string& path) override { return platform::KeepsRunningFileInPlace(path); }
    bool IsHeldOpen(const std::string& path) override { return platform::IsHeldOpen(path); }
    uint64_t FreeSpace(const std::string& path) override { return platform::FreeSpace(path); }
    bool ReadableSize(const std::string& path, uint64_t& size) override {
        platform::InputFile input;
        if (!input.Open(path)) return false;
        size = input.Size();
        return true;
    }
    bool ReadWhole(const std::string& path, std::string& content) override {
        return platform::ReadWholeFile(path, content);
    }

    bool CreateFolder(const std::string& path) override { return platform::CreateFolder(path); }
    bool CopyFileAs(const std::string& source, const std::string& target) override {
        return platform::CopyFileAs(source, target);
    }
    bool RenameOver(const std::string& from, const std::string& to) override {
        return platform::RenameOver(from, to);
    }
    bool KeepBackup(const std::string& target, const std::string& backup) override {
        return platform::KeepBackup(target, backup);
    }
    bool DeleteFileAt(const std::string& path) override { return platform::DeleteFileAt(path); }
    bool RemoveEmptyFolder(const std::string& path) override { return platform::RemoveEmptyFolder(path); }
    bool SyncFiles(const std::vector<std::string>& files) override { return platform::SyncFiles(files); }
    bool SyncFolder(const std::string& folder) override { return platform::SyncFolder(folder); }
    bool WriteFileDurably(const std::string& path, const std::string& content) override {
        return platform::WriteFileDurably(path, content);
    }
    void RemoveSetAside(const std::string& executable) override { platform::RemoveSetAside(executable); }
};

}  // namespace

IInstallFileOps& SystemInstallFileOps() {
    // Built on the first call and shared by later ones; it has no fields, so callers share no
    // state through it.
    static SystemOps ops;
    return ops;
}
