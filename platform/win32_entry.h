#pragma once
// Files and folders reached by name on Windows without going through a link
// at that name. Windows opens nothing relative to an open folder, so an
// entry is opened by its path without following a reparse point there, and
// the open handle must then show that it holds that very entry of the
// folder: the system's own name of what is open must be the folder's own
// name and the entry's. That also catches a link the system follows even so
// (Wine follows the Unix links it shows as files or folders).

#include <windows.h>

#include <string>

namespace platform {

// Owns one handle.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = other.Release();
        }
        return *this;
    }

    HANDLE Get() const { return handle_; }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE Release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes now; false when closing fails.
    bool Reset() {
        const bool closed = !IsOpen() || CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// C:\app + x.dll -> C:\app\x.dll; C:\ + x.dll -> C:\x.dll
std::wstring JoinWide(const std::wstring& folder, const std::wstring& name);

// The system's own full name of what handle holds, reached through every
// link on its way: \Device\HarddiskVolume2\app\x.dll.
bool FinalPath(HANDLE handle, std::wstring& path);

// A path made full and cut into its folder and the name in that folder:
// C:\app\.\Logs\ -> C:\app\Logs, C:\app, Logs. A root (C:\) has no name.
struct FullPathParts {
    std::wstring full;
    std::wstring folder;
    std::wstring name;
};
// False when the path is no text of the ANSI code page or names nothing
// that could exist (wildcards in its last name).
bool SplitFullPath(const std::string& path, FullPathParts& split);

// An entry opened as itself: its own attributes, a link's included.
struct OpenedEntry {
    UniqueHandle handle;
    std::wstring path;  // full, as it was opened by
    DWORD attributes = 0;
    bool itself = false;  // the handle holds the named entry, not what a link there leads to

    bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !itself; }
    bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsLink(); }
    bool IsFile() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !IsLink(); }
};

// Opens path, the entry name of the folder whose FinalPath is folderFinal,
// for access (and reading its attributes) without following a reparse point
// at that name; false when it cannot be opened.
bool OpenEntry(const std::wstring& path, const std::wstring& folderFinal, const std::wstring& name,
               DWORD access, OpenedEntry& entry);

// The same for an entry known by its path alone.
bool OpenEntryAt(const std::string& path, DWORD access, OpenedEntry& entry);

// Deletes an entry opened with DELETE and FILE_WRITE_ATTRIBUTES access; a
// read-only flag does not keep it (it is put back if the deletion fails).
bool DeleteOpenEntry(const OpenedEntry& entry);

}  // namespace platform
