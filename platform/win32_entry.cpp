#include "platform/win32_entry.h"

#include <vector>

#include "platform/win32_text.h"

namespace platform {

namespace {

// The attributes that a handle may set; the others (folder, link, ...) are
// the system's to say.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool SameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

bool SetAttributes(HANDLE handle, DWORD attributes) {
    FILE_BASIC_INFO basic{};  // zero times: left as they are
    basic.FileAttributes = (attributes & kSettableAttributes) != 0 ? attributes & kSettableAttributes
                                                                   : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// The name of path's last entry as its folder holds it (the long name, in
// its own case): C:\PROGRA~1 -> Program Files.
bool StoredName(const std::wstring& path, std::wstring& name) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    name = found.cFileName;
    return true;
}

bool FinalPathIn(HANDLE handle, DWORD form, std::wstring& path) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), form);
        if (length == 0) return false;
        if (length < buffer.size()) {
            path.assign(buffer.data(), length);
            return true;
        }
        buffer.resize(length + 1);  // the length asked for counts the terminator
    }
}

}  // namespace

std::wstring JoinWide(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && folder.back() == L'\\') return folder + name;
    return folder + L'\\' + name;
}

bool FinalPath(HANDLE handle, std::wstring& path) {
    // The device form: every volume has one, with or without a drive letter.
    // Wine has none for an entry on a Unix mount other than its drive's
    // (the call fails there); the drive form names it then. A folder and its
    // entry on that mount get the same form; an entry that is the mount
    // itself does not match its folder's, and is taken for a link, as a
    // volume mounted in a folder is on Windows.
    return FinalPathIn(handle, FILE_NAME_NORMALIZED | VOLUME_NAME_NT, path) ||
           FinalPathIn(handle, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS, path);
}

bool SplitFullPath(const std::string& path, FullPathParts& split) {
    std::wstring wide;
    if (!WidePath(path, wide) || wide.empty()) return false;
    // The name itself, not what it leads to: a trailing separator names a
    // link's target. A root keeps its own (C:\, \).
    while (wide.size() > 1 && wide.back() == L'\\' && !(wide.size() == 3 && wide[1] == L':')) wide.pop_back();
    std::vector<wchar_t> buffer(MAX_PATH);
    wchar_t* name = nullptr;
    for (;;) {
        const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), &name);
        if (length == 0) return false;
        if (length < buffer.size()) break;
        buffer.resize(length);
    }
    split.full = buffer.data();
    split.name = name != nullptr ? name : L"";
    split.folder = split.full.substr(0, split.full.size() - split.name.size());
    // C:\app\ -> C:\app, but C:\ stays.
    if (split.folder.size() > 1 && split.folder.back() == L'\\' &&
        !(split.folder.size() == 3 && split.folder[1] == L':')) {
        split.folder.pop_back();
    }
    return split.name.find_first_of(L"*?") == std::wstring::npos;
}

bool OpenEntry(const std::wstring& path, const std::wstring& folderFinal, const std::wstring& name,
               DWORD access, OpenedEntry& entry) {
    entry.handle = UniqueHandle(CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                            nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!entry.handle.IsOpen() || !GetFileInformationByHandle(entry.handle.Get(), &info)) {
        entry.handle.Reset();
        return false;
    }
    entry.path = path;
    entry.attributes = info.dwFileAttributes;
    std::wstring opened;
    entry.itself = FinalPath(entry.handle.Get(), opened) && SameName(opened, JoinWide(folderFinal, name));
    return true;
}

bool OpenEntryAt(const std::string& path, DWORD access, OpenedEntry& entry) {
    FullPathParts split;
    if (!SplitFullPath(path, split)) return false;
    std::wstring folderFinal, name;
    if (split.name.empty()) {
        // A root is no entry of a folder: what is open must be the root itself.
        const UniqueHandle root(CreateFileW(split.full.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!root.IsOpen() || !FinalPath(root.Get(), folderFinal)) return false;
    } else {
        const UniqueHandle folder(CreateFileW(split.folder.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!folder.IsOpen() || !FinalPath(folder.Get(), folderFinal) || !StoredName(split.full, name)) return false;
    }
    return OpenEntry(split.full, folderFinal, name, access, entry);
}

bool DeleteOpenEntry(const OpenedEntry& entry) {
    const bool readOnly = (entry.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && !SetAttributes(entry.handle.Get(), entry.attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    if (SetFileInformationByHandle(entry.handle.Get(), FileDispositionInfo, &dispose, sizeof dispose)) return true;
    if (readOnly) SetAttributes(entry.handle.Get(), entry.attributes);
    return false;
}

}  // namespace platform
