// File facts on Windows: the wide calls, with paths from the ANSI code page.

#include "support/file_facts.h"

#include <windows.h>

namespace {

// Converts between the tests' narrow paths and calendar seconds and the wide paths and FILETIMEs
// of the Windows calls. Reading and setting share these conversions, so a time set in whole
// seconds reads back the same where the file system keeps it. Permissions shrink to the read-only
// flag, shown as 0444 or 0644.
std::wstring Wide(const std::string& path) {
    const int size = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), size);
    return wide;
}

// FILETIME counts 100 ns from 1601; calendar seconds count from 1970.
constexpr int64_t kEpochDistance = 11644473600;

int64_t Seconds(const FILETIME& time) {
    const int64_t ticks = static_cast<int64_t>(static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
    const int64_t seconds = ticks / 10000000;
    // Division truncates toward zero, so a negative remainder takes one more second off to round
    // down: -1 tick gives 0, then -1.
    return (ticks % 10000000 < 0 ? seconds - 1 : seconds) - kEpochDistance;
}

FILETIME FileTime(int64_t seconds) {
    // The shift to 1601 comes before the scaling: second 0 becomes 116444736000000000 ticks.
    const uint64_t ticks = static_cast<uint64_t>((seconds + kEpochDistance) * 10000000);
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

FileFacts FactsOf(const std::string& path) {
    FileFacts facts;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // The attributes of a link (a reparse point) are its own.
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return facts;
    facts.exists = true;
    facts.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // A link to a folder carries the directory attribute too, so the link test comes first and the
    // three kinds exclude each other.
    facts.folder = !facts.link && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.file = !facts.link && !facts.folder;
    facts.permissions = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
    facts.writeTime = Seconds(data.ftLastWriteTime);
    facts.accessTime = Seconds(data.ftLastAccessTime);
    facts.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return facts;
}

bool SetTimesOf(const std::string& path, int64_t accessTime, int64_t writeTime) {
    // Folders open only with backup semantics.
    const HANDLE file = CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const FILETIME access = FileTime(accessTime), write = FileTime(writeTime);
    // The null creation time leaves that one unchanged.
    const bool set = SetFileTime(file, nullptr, &access, &write) != 0;
    CloseHandle(file);
    return set;
}

bool SetPermissions(const std::string& path, uint32_t mode) {
    const std::wstring wide = Wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // Only the owner's write bit counts, and the other attributes are kept: 0755 clears the flag,
    // 0555 sets it.
    const DWORD wanted = (mode & 0200) ? attributes & ~FILE_ATTRIBUTE_READONLY : attributes | FILE_ATTRIBUTE_READONLY;
    return SetFileAttributesW(wide.c_str(), wanted) != 0;
}

// Must give the same two values as FactsOf, so that tests can compare them.
uint32_t KeptPermissions(uint32_t mode) { return (mode & 0200) ? 0644 : 0444; }
