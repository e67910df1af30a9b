#pragma once
// Every call by which the install changes the disk, behind one seam: the
// system's, or in tests one that counts the calls and stops the install dead
// at any of them, as a crash would.

#include <string>
#include <vector>

class IInstallFileOps {
public:
    virtual ~IInstallFileOps() = default;
    virtual bool CreateFolder(const std::string& path) = 0;
    virtual bool CopyFileAs(const std::string& source, const std::string& target) = 0;
    virtual bool RenameOver(const std::string& from, const std::string& to) = 0;
    virtual bool KeepBackup(const std::string& target, const std::string& backup) = 0;
    virtual bool DeleteFileAt(const std::string& path) = 0;
    virtual bool RemoveEmptyFolder(const std::string& path) = 0;
    virtual bool SyncFiles(const std::vector<std::string>& files) = 0;
    virtual bool SyncFolder(const std::string& folder) = 0;
    virtual bool WriteFileDurably(const std::string& path, const std::string& content) = 0;
};

// The file system's own calls (platform/durable_files.h, platform/file_system.h).
IInstallFileOps& SystemInstallFileOps();
