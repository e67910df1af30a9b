#pragma once
// Whether a path is this program's own running file, which the system lets
// be renamed but not replaced or deleted.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32_entry.h"

namespace platform {

// The same file by volume and file index, whatever names lead to them.
inline bool SameFile(const std::wstring& a, const std::wstring& b) {
    const auto open = [](const std::wstring& path) {
        return UniqueHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    };
    const UniqueHandle first = open(a), second = open(b);
    BY_HANDLE_FILE_INFORMATION one{}, two{};
    return first.IsOpen() && second.IsOpen() && GetFileInformationByHandle(first.Get(), &one) &&
           GetFileInformationByHandle(second.Get(), &two) && one.dwVolumeSerialNumber == two.dwVolumeSerialNumber &&
           one.nFileIndexHigh == two.nFileIndexHigh && one.nFileIndexLow == two.nFileIndexLow;
}

inline std::wstring OwnModulePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::wstring();
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

// The system keeps the file of a running program from being replaced, not
// from being renamed.
inline bool IsRunningExecutable(const std::wstring& path) {
    const std::wstring own = OwnModulePath();
    return !own.empty() && SameFile(path, own);
}

}  // namespace platform
