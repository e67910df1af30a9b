// Folder listings and the entry operations of the file layer on Windows.
// A listing reads its folder through the folder's open handle, and every
// entry it acts on is proven to be that entry (win32_entry.h), so a walk is
// never led out of its tree by a reparse point.

#include "platform/file_system.h"

#include <windows.h>

#include <vector>

#include "platform/win32_copy.h"
#include "platform/win32_entry.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kListAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kDeleteAccess = DELETE | FILE_WRITE_ATTRIBUTES;
constexpr size_t kNoRecord = static_cast<size_t>(-1);

// A reparse point (a symbolic link, a junction) is never a folder to enter.
bool IsFolderAttributes(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

// The open folder and the records of its listing, read a batch at a time.
struct FolderListing::Folder {
    // handle, opened by the full path, as a listing; nullptr when it holds no folder.
    static std::unique_ptr<Folder> Adopt(UniqueHandle handle, const std::wstring& path) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!handle.IsOpen() || !GetFileInformationByHandle(handle.Get(), &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return nullptr;
        }
        auto folder = std::make_unique<Folder>();
        if (!FinalPath(handle.Get(), folder->finalPath)) return nullptr;
        folder->handle = std::move(handle);
        folder->path = path;
        return folder;
    }

    // name (as listed) -> the entry's path and, when the name is text of the
    // code page, its wide form.
    bool Reach(const std::string& name, std::wstring& entryPath, std::wstring& wideName) const {
        if (!WidePath(name, wideName) || wideName.empty()) return false;
        entryPath = JoinWide(path, wideName);
        return true;
    }
    // OpenedEntry name opened as itself (see OpenEntry).
    bool Open(const std::string& name, DWORD access, OpenedEntry& entry) const {
        std::wstring entryPath, wideName;
        return Reach(name, entryPath, wideName) && OpenEntry(entryPath, finalPath, wideName, access, entry);
    }

    UniqueHandle handle;
    std::wstring path;       // full: the entries are reached through it
    std::wstring finalPath;  // the system's own name of it: the entries are proven against it
    std::vector<LONGLONG> records = std::vector<LONGLONG>(64 * 1024 / sizeof(LONGLONG));  // aligned as they need
    size_t next = kNoRecord;  // byte offset of the next record in records
    bool started = false;
    bool ended = false;
};

FolderListing::FolderListing() = default;

FolderListing::~FolderListing() { Close(); }

bool FolderListing::Open(const std::string& folder) {
    Close();
    FullPathParts split;
    if (!SplitFullPath(folder, split)) return false;
    // Through a link at the folder's own name, as a log folder may be one.
    UniqueHandle handle(CreateFileW(split.full.c_str(), kListAccess, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    folder_ = Folder::Adopt(std::move(handle), split.full);
    return folder_ != nullptr;
}

bool FolderListing::OpenTree(const std::string& folder) {
    Close();
    OpenedEntry entry;
    if (!OpenEntryAt(folder, kListAccess, entry) || !entry.IsFolder()) return false;
    folder_ = Folder::Adopt(std::move(entry.handle), entry.path);
    return folder_ != nullptr;
}

bool FolderListing::OpenSubFolder(const FolderListing& parent, const std::string& name) {
    Close();
    OpenedEntry entry;
    if (parent.folder_ == nullptr || !parent.folder_->Open(name, kListAccess, entry) || !entry.IsFolder()) {
        return false;
    }
    folder_ = Folder::Adopt(std::move(entry.handle), entry.path);
    return folder_ != nullptr;
}

bool FolderListing::Next(FolderEntry& entry) {
    if (folder_ == nullptr) return false;
    Folder& folder = *folder_;
    if (folder.next == kNoRecord) {
        if (folder.ended) return false;
        const FILE_INFO_BY_HANDLE_CLASS batch =
            folder.started ? FileIdBothDirectoryInfo : FileIdBothDirectoryRestartInfo;
        folder.started = true;
        if (!GetFileInformationByHandleEx(folder.handle.Get(), batch, folder.records.data(),
                                          static_cast<DWORD>(folder.records.size() * sizeof(LONGLONG)))) {
            folder.ended = true;  // ERROR_NO_MORE_FILES, or the folder went away
            return false;
        }
        folder.next = 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(folder.records.data());
    const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + folder.next);
    folder.next = record->NextEntryOffset != 0 ? folder.next + record->NextEntryOffset : kNoRecord;
    // A name the code page cannot spell comes with "?" in it, so that no
    // operation on it can reach another entry.
    AnsiText(std::wstring(record->FileName, record->FileNameLength / sizeof(wchar_t)), entry.name);
    entry.isFolder = IsFolderAttributes(record->FileAttributes);
    return true;
}

void FolderListing::Close() { folder_.reset(); }

bool FolderListing::IsLinkEntry(const std::string& name) const {
    OpenedEntry entry;
    return folder_ != nullptr && folder_->Open(name, 0, entry) && entry.IsLink();
}

bool FolderListing::DeleteEntry(const std::string& name) const {
    OpenedEntry entry;
    // A folder stays; a link goes itself, where the system lets it be opened as itself.
    return folder_ != nullptr && folder_->Open(name, kDeleteAccess, entry) && entry.itself && !entry.IsFolder() &&
           DeleteOpenEntry(entry);
}

bool FolderListing::RemoveEmptyEntry(const std::string& name) const {
    OpenedEntry entry;
    return folder_ != nullptr && folder_->Open(name, kDeleteAccess, entry) && entry.IsFolder() &&
           DeleteOpenEntry(entry);
}

bool CopyFileOver(const FolderListing& folder, const std::string& name, const std::string& target) {
    OpenedEntry entry;
    return folder.folder_ != nullptr && folder.folder_->Open(name, GENERIC_READ, entry) && entry.IsFile() &&
           CopyOpenFileOver(entry.handle.Get(), target);
}

bool IsSymbolicLink(const std::string& path) {
    OpenedEntry entry;
    return OpenEntryAt(path, 0, entry) && entry.IsLink();
}

bool DeleteFileAt(const std::string& path) {
    OpenedEntry entry;
    return OpenEntryAt(path, kDeleteAccess, entry) && entry.itself && !entry.IsFolder() && DeleteOpenEntry(entry);
}

bool RemoveEmptyFolder(const std::string& path) {
    OpenedEntry entry;
    return OpenEntryAt(path, kDeleteAccess, entry) && entry.IsFolder() && DeleteOpenEntry(entry);
}

}  // namespace platform
