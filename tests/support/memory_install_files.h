#pragma once
// The install's file layer held in memory, for the tables that stop an
// install at every call: no disk, and a power cut that keeps only what the
// install made durable. Renames, hard links (a kept backup), data synced or
// not, folder entries synced or not, a running program's file that can only
// be renamed, and a file held open that nobody may replace.
//
// Each root given is a file system of its own, made durable and empty.
// Paths are as the install joins them ("\" and "/" alike); names are told
// apart as the system tells them (platform::NameKey). There are no links.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "steps/install_file_ops.h"

class MemoryInstallFiles : public IInstallFileOps {
public:
    explicit MemoryInstallFiles(const std::vector<std::string>& roots = {"/disk"});

    // What a file is, as a test compares it.
    struct Item {
        bool folder = false;
        uint32_t permissions = 0;
        int64_t writeTime = 0;
        std::string content;
    };

    // The test's own files, their folders made as needed, their names
    // durable at once and their data too unless it is to be synced yet (as
    // an unpacker leaves it).
    void Put(const std::string& path, const std::string& content, uint32_t permissions, int64_t writeTime,
             bool synced = true);
    void MakeFolders(const std::string& path);
    // Everything below folder as it stands, by path below it, "/" between names.
    std::map<std::string, Item> Below(const std::string& folder) const;

    // The machine stops: of each file only the data synced is left, of each
    // folder only the entries synced; programs end.
    void PowerCut();
    // A program runs from the file at path (wherever it is renamed to)
    // until Ended; one holds it open, without delete sharing, until LetGo.
    void Run(const std::string& path);
    void EndPrograms();
    void Hold(const std::string& path);
    void LetGo(const std::string& path);

    uint64_t freeSpace = 0;  // what FreeSpace tells: 0, unknown

    bool Exists(const std::string& path) override;
    bool IsLink(const std::string& path) override;
    bool ListFolder(const std::string& folder, std::vector<InstallEntry>& entries) override;
    bool SameFileSystem(const std::string& a, const std::string& b) override;
    bool CanReplace(const std::string& target) override;
    bool KeepsRunningFileInPlace(const std::string& path) override;
    bool IsHeldOpen(const std::string& path) override;
    uint64_t FreeSpace(const std::string& path) override;
    bool ReadableSize(const std::string& path, uint64_t& size) override;
    bool ReadWhole(const std::string& path, std::string& content) override;

    bool CreateFolder(const std::string& path) override;
    bool CopyFileAs(const std::string& source, const std::string& target) override;
    bool RenameOver(const std::string& from, const std::string& to) override;
    bool KeepBackup(const std::string& target, const std::string& backup) override;
    bool DeleteFileAt(const std::string& path) override;
    bool RemoveEmptyFolder(const std::string& path) override;
    bool SyncFiles(const std::vector<std::string>& files) override;
    bool SyncFolder(const std::string& folder) override;
    bool WriteFileDurably(const std::string& path, const std::string& content) override;
    void RemoveSetAside(const std::string& executable) override;

private:
    struct Node {
        Item item;
        std::string syncedContent;  // what a power cut leaves of the data
        int device = 0;
        bool running = false;
        bool held = false;
    };
    struct Name {
        std::string path;  // as given, "/" between names
        int node = 0;
    };
    using Names = std::map<std::string, Name>;  // by key of the path

    Node* Find(const std::string& path);
    const Node* Find(const std::string& path) const;
    bool IsFolderAt(const std::string& path) const;
    bool CanEnter(const std::string& path) const;  // its folder stands
    int DeviceOf(const std::string& path) const;
    int NewNode(const Node& node);
    void SetName(Names& names, const std::string& path, int node);

    std::vector<std::string> roots_;
    std::map<int, Node> nodes_;  // hard links share one
    Names live_;                 // what the running system sees
    Names synced_;               // what a power cut leaves
    int nextNode_ = 1;
};
