#pragma once
// Every call by which the install looks at or changes the disk, behind one
// seam: the system's, or in tests one that counts the calls and stops the
// install dead at any of them, as a crash would, or a file system held in
// memory. Paths as in platform/file_system.h ("\" and "/" alike).

#include <cstdint>
#include <string>
#include <vector>

// One name in a folder, examined without following a link.
struct InstallEntry {
    std::string name;       // without folder, never "." or ".."
    bool isFolder = false;  // a link is never a folder
    bool isLink = false;    // the name itself is a symbolic link
};

class IInstallFileOps {
public:
    virtual ~IInstallFileOps() = default;

    // What the install reads; none of these changes anything.

    // True when anything (file, folder, link) stands under the name.
    virtual bool Exists(const std::string& path) = 0;
    // True when the name itself is a symbolic link, whatever it points to.
    virtual bool IsLink(const std::string& path) = 0;
    // The entries of a folder, in the file system's order; false when it
    // cannot be read as a folder, and when its own name is a link.
    virtual bool ListFolder(const std::string& folder, std::vector<InstallEntry>& entries) = 0;
    // True when both existing paths lie on one file system, so that a rename
    // between them moves the entry without copying data.
    virtual bool SameFileSystem(const std::string& a, const std::string& b) = 0;
    // True when a new file can be put under the name target (see
    // platform/durable_files.h): a read-only file there does not stand in
    // the way, a folder or a file held without delete sharing does.
    virtual bool CanReplace(const std::string& target) = 0;
    // True where the file is in use and can only be renamed, not replaced
    // or deleted (a running program's file on Windows; never on POSIX).
    virtual bool KeepsRunningFileInPlace(const std::string& path) = 0;
    // True while a program holds the file open so that it cannot be
    // replaced or deleted (on Windows without delete sharing; never on POSIX).
    virtual bool IsHeldOpen(const std::string& path) = 0;
    // Bytes free for us on the file system that holds path; 0 when unknown.
    virtual uint64_t FreeSpace(const std::string& path) = 0;
    // The size of a file that can be opened for reading; false when it cannot.
    virtual bool ReadableSize(const std::string& path, uint64_t& size) = 0;
    // A whole small file (a journal); false when it cannot be opened or read.
    virtual bool ReadWhole(const std::string& path, std::string& content) = 0;

    // What the install changes, each as platform/durable_files.h and
    // platform/file_system.h describe it.

    virtual bool CreateFolder(const std::string& path) = 0;
    virtual bool CopyFileAs(const std::string& source, const std::string& target) = 0;
    virtual bool RenameOver(const std::string& from, const std::string& to) = 0;
    virtual bool KeepBackup(const std::string& target, const std::string& backup) = 0;
    virtual bool DeleteFileAt(const std::string& path) = 0;
    virtual bool RemoveEmptyFolder(const std::string& path) = 0;
    // Data made durable; until then a power cut may lose it.
    virtual bool SyncFiles(const std::vector<std::string>& files) = 0;
    // The folder's entries made durable; until then a power cut may undo
    // what was created, renamed or deleted in it.
    virtual bool SyncFolder(const std::string& folder) = 0;
    // Whole or not at all, and durable at once.
    virtual bool WriteFileDurably(const std::string& path, const std::string& content) = 0;
    // What a run before set aside of executable (its own file, running then)
    // removed, as platform::RemoveSetAside; one still running stays.
    virtual void RemoveSetAside(const std::string& executable) = 0;
};

// A layer over another that passes every read on as it is: the base of one
// that watches, times or stops the changes.
class InstallReadsPassedOn : public IInstallFileOps {
public:
    explicit InstallReadsPassedOn(IInstallFileOps& inner) : inner_(inner) {}
    bool Exists(const std::string& path) override { return inner_.Exists(path); }
    bool IsLink(const std::string& path) override { return inner_.IsLink(path); }
    bool ListFolder(const std::string& folder, std::vector<InstallEntry>& entries) override {
        return inner_.ListFolder(folder, entries);
    }
    bool SameFileSystem(const std::string& a, const std::string& b) override { return inner_.SameFileSystem(a, b); }
    bool CanReplace(const std::string& target) override { return inner_.CanReplace(target); }
    bool KeepsRunningFileInPlace(const std::string& path) override { return inner_.KeepsRunningFileInPlace(path); }
    bool IsHeldOpen(const std::string& path) override { return inner_.IsHeldOpen(path); }
    uint64_t FreeSpace(const std::string& path) override { return inner_.FreeSpace(path); }
    bool ReadableSize(const std::string& path, uint64_t& size) override { return inner_.ReadableSize(path, size); }
    bool ReadWhole(const std::string& path, std::string& content) override { return inner_.ReadWhole(path, content); }

protected:
    IInstallFileOps& inner_;
};

// The file system's own calls (platform/durable_files.h, platform/file_system.h).
IInstallFileOps& SystemInstallFileOps();
