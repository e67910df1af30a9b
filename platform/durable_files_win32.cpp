// Durable renames and flushes on Windows: the wide calls, paths from the
// ANSI code page, every rename written through.

#include "platform/durable_files.h"

#include <windows.h>

#include "platform/file_system.h"
#include "platform/win32_entry.h"
#include "platform/win32_file_data.h"
#include "platform/win32_running_image.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

constexpr DWORD kReplacing = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool Wide(const std::string& path, std::wstring& wide) { return WidePath(path, wide) && !wide.empty(); }

bool IsReadOnlyFile(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// move(), which replaces the file at to: a read-only file there refuses to
// be replaced, so its flag goes first and comes back when the move fails.
template <typename Move>
bool ReplacingReadOnly(const std::wstring& to, Move move) {
    const DWORD attributes = GetFileAttributesW(to.c_str());
    const bool readOnly = IsReadOnlyFile(attributes);
    if (readOnly && !SetFileAttributesW(to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
    if (move()) return true;
    const DWORD error = GetLastError();
    if (readOnly) SetFileAttributesW(to.c_str(), attributes);
    SetLastError(error);
    return false;
}

// Whether any handle, a running program's image included, holds the file:
// then no open takes it for deletion without sharing.
bool IsOpenAnywhere(const std::wstring& path) {
    const UniqueHandle probe(CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return !probe.IsOpen() && GetLastError() == ERROR_SHARING_VIOLATION;
}

// A running program's file or a loaded library, of any process: no handle
// keeps it from being deleted, yet no one may write its data (the system's
// image of it, or a handle that shares no writing, stands in the way).
// Renaming it is the only change it takes.
bool IsInUseButRenamable(const std::wstring& path) {
    const UniqueHandle deletable(CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!deletable.IsOpen()) return false;
    const UniqueHandle writable(CreateFileW(path.c_str(), FILE_WRITE_DATA, kShareAll, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !writable.IsOpen() && GetLastError() == ERROR_SHARING_VIOLATION;
}

bool KeptInPlace(const std::wstring& path) { return IsRunningExecutable(path) || IsInUseButRenamable(path); }

// The folder of a path as the system spells it: C:\app\x -> C:\app, and
// C:\x -> C:\; false for a root, which is in no folder.
bool FolderOf(const std::string& path, std::wstring& folder) {
    FullPathParts split;
    if (!SplitFullPath(path, split) || split.name.empty()) return false;
    folder = split.folder;
    return true;
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// FlushFileBuffers needs write access, which a read-only file grants no
// open: its flag is off while the handle is opened, and back at once.
bool FlushFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    const bool readOnly = IsReadOnlyFile(attributes);
    if (readOnly && !SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (readOnly) SetFileAttributesW(path.c_str(), attributes);
    return file.IsOpen() && FlushFileBuffers(file.Get());
}

// Where the system lets no folder be opened for writing, or flushes none,
// the written-through renames are all there is to wait for.
bool FlushFolder(const std::wstring& folder) {
    if (!IsFolder(folder)) return false;
    const UniqueHandle handle(CreateFileW(folder.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.IsOpen() || FlushFileBuffers(handle.Get())) return true;
    const DWORD error = GetLastError();
    return error == ERROR_INVALID_FUNCTION || error == ERROR_ACCESS_DENIED || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_PARAMETER;
}

}  // namespace

bool SameFileSystem(const std::string& a, const std::string& b) {
    std::wstring first, second;
    if (!Wide(a, first) || !Wide(b, second)) return false;
    const auto volume = [](const std::wstring& path, DWORD& serial) {
        // Backup semantics: folders open too.
        const UniqueHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!handle.IsOpen() || !GetFileInformationByHandle(handle.Get(), &info)) return false;
        serial = info.dwVolumeSerialNumber;
        return true;
    };
    // Serial 0 tells nothing: Wine gives it to every Unix mount that has no
    // drive letter of its own. Unknown is not the same: the caller copies.
    DWORD one = 0, two = 0;
    return volume(first, one) && volume(second, two) && one == two && one != 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
    std::wstring source, target;
    if (!Wide(from, source) || !Wide(to, target)) return false;
    return ReplacingReadOnly(target, [&] { return MoveFileExW(source.c_str(), target.c_str(), kReplacing) != 0; });
}

bool KeepBackup(const std::string& target, const std::string& backup) {
    std::wstring to, aside;
    if (!Wide(target, to) || !Wide(backup, aside)) return false;
    // A hard link keeps target's name taken throughout. But the replacing
    // move after it fails on a read-only file (whose flag the link shares),
    // on a running program's file and on any file open elsewhere, and a
    // link to an open file cannot be taken back until it is closed. Those
    // are moved instead, which a running, read-only or open (delete-sharing)
    // file allows, carrying every attribute and time along.
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (!IsReadOnlyFile(attributes) && !KeptInPlace(to) && !IsOpenAnywhere(to) &&
        CreateHardLinkW(aside.c_str(), to.c_str(), nullptr)) {
        return true;
    }
    // A free name: no flag to replace, and nothing of someone else's lost.
    return GetFileAttributesW(aside.c_str()) == INVALID_FILE_ATTRIBUTES &&
           MoveFileExW(to.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool CopyFileAs(const std::string& source, const std::string& target) {
    // Opened as itself: a reparse point at the name is refused, never followed.
    OpenedEntry from;
    if (!OpenEntryAt(source, GENERIC_READ, from) || !from.IsFile()) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    std::wstring to;
    if (!GetFileInformationByHandle(from.handle.Get(), &info) || !Wide(target, to)) return false;

    // CREATE_NEW refuses any entry there.
    UniqueHandle copy(CreateFileW(to.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!copy.IsOpen()) return false;
    // After the last write, which would set the write time anew. Of the
    // attributes only the read-only flag is the source's (0 leaves them).
    FILE_BASIC_INFO basic{};
    basic.LastAccessTime = AsLarge(info.ftLastAccessTime);
    basic.LastWriteTime = AsLarge(info.ftLastWriteTime);
    basic.FileAttributes =
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE : 0;
    if (CopyData(from.handle.Get(), copy.Get()) &&
        SetFileInformationByHandle(copy.Get(), FileBasicInfo, &basic, sizeof basic) && copy.Reset()) {
        return true;
    }
    copy.Reset();
    // Ours: made by this call, perhaps read-only already.
    SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(to.c_str());
    return false;
}

bool SyncFiles(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        std::wstring wide;
        if (!Wide(file, wide) || !FlushFile(wide)) return false;
    }
    return true;
}

bool SyncFolder(const std::string& folder) {
    std::wstring wide;
    return Wide(folder, wide) && FlushFolder(wide);
}

bool WriteFileDurably(const std::string& path, const std::string& content) {
    std::wstring to, folder;
    if (!Wide(path, to) || !FolderOf(path, folder)) return false;
    TemporaryFile file(to);
    if (!file.IsOpen() || !WriteAll(file.Handle(), content.data(), content.size()) ||
        !FlushFileBuffers(file.Handle())) {
        return false;
    }
    if (!ReplacingReadOnly(to, [&] { return file.RenameTo(to); })) return false;
    return FlushFolder(folder);
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    std::wstring wide;
    if (!Wide(path, wide)) return false;
    const UniqueHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) return false;
    char buffer[16 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) {
            content.clear();
            return false;
        }
        if (got == 0) return true;
        content.append(buffer, got);
    }
}

bool CanReplace(const std::string& target) {
    FullPathParts split;
    if (!SplitFullPath(target, split) || split.name.empty() || !IsFolder(split.folder)) return false;
    const DWORD attributes = GetFileAttributesW(split.full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    // A link to a folder is a link, which can go; a folder cannot.
    const bool folderThere =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    return !folderThere && !IsHeldOpen(target);
}

bool KeepsRunningFileInPlace(const std::string& path) {
    std::wstring wide;
    return Wide(path, wide) && KeptInPlace(wide);
}

}  // namespace platform
