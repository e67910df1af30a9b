// A hidden file in the folder, opened without sharing: a second open of it
// fails while the first stands. Deleted on close, which the system does for
// a process that ends in any way; one left by a machine that went down is
// opened again like a new one.

#include "platform/folder_lock.h"

#include <windows.h>

#include "platform/path.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

constexpr char kLockName[] = "VelmoraUpdater.lock";

}  // namespace

FolderLock::Outcome FolderLock::Take(const std::string& folder) {
    Release();
    std::wstring path;
    if (!WidePath(JoinPath(folder, kLockName), path)) return Outcome::Unavailable;
    // Not inheritable (no security attributes): a started program never holds it.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION ? Outcome::Busy : Outcome::Unavailable;
    }
    held_ = reinterpret_cast<intptr_t>(file);
    return Outcome::Taken;
}

void FolderLock::Release() {
    if (held_ == -1) return;
    CloseHandle(reinterpret_cast<HANDLE>(held_));
    held_ = -1;
}

}  // namespace platform
