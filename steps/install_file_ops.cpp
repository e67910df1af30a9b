/*
 * Hands each disk change of the install to the platform function of the same name and returns its
 * result unchanged. Nothing is retried, logged or undone at this level, so a false reaches the
 * caller as it is, and the order of copies, renames and syncs is the caller's to keep.
 */
#include "steps/install_file_ops.h"

#include "platform/durable_files.h"
#include "platform/file_system.h"

namespace {

class SystemOps : public IInstallFileOps {
public:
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
};

}  // namespace

IInstallFileOps& SystemInstallFileOps() {
    // Built on the first call and shared by later ones; it has no fields, so callers share no
    // state through it.
    static SystemOps ops;
    return ops;
}
