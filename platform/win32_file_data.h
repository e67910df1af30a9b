#pragma once
// Whole writes, data copies and temporary files beside a target: what the
// Windows file layer and its durable renames share.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/win32_entry.h"

namespace platform {

// One ReadFile or WriteFile moves at most a DWORD's worth; keep well below.
constexpr DWORD kMostPerCall = 1u << 30;

// A whole piece or failure.
inline bool WriteAll(HANDLE file, const void* data, size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, kMostPerCall));
        DWORD written = 0;
        if (!WriteFile(file, next, piece, &written, nullptr) || written == 0) return false;
        next += written;
        size -= written;
    }
    return true;
}

// The rest of source (from its current position) to target.
inline bool CopyData(HANDLE source, HANDLE target) {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
        if (got == 0) return true;
        if (!WriteAll(target, buffer.data(), got)) return false;
    }
}

inline LARGE_INTEGER AsLarge(const FILETIME& time) {
    LARGE_INTEGER large;
    large.LowPart = time.dwLowDateTime;
    large.HighPart = static_cast<LONG>(time.dwHighDateTime);
    return large;
}

// A path the wide calls take whatever its length: beyond MAX_PATH only in
// the extended form, which must be full.
inline std::wstring Reachable(const std::wstring& path) {
    if (path.size() < MAX_PATH) return path;
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::wstring full(length, L'\0');
    full.resize(GetFullPathNameW(path.c_str(), length, &full[0], nullptr));
    if (full.compare(0, 4, L"\\\\?\\") == 0) return full;
    return full.compare(0, 2, L"\\\\") == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

// dir\name -> dir\.name.1a2b3c4d: beside the target, so the rename stays on
// one volume. The target's path fits MAX_PATH; the temporary name may not.
inline std::wstring TemporaryName(const std::wstring& target) {
    static std::atomic<unsigned> counter{0};
    const size_t cut = target.find_last_of(L'\\');
    const std::wstring folder = cut == std::wstring::npos ? L"" : target.substr(0, cut + 1);
    // A name holds at most 255 characters, the dot and the suffix included.
    const std::wstring name = target.substr(folder.size()).substr(0, 240);
    unsigned mixed = GetCurrentProcessId() * 2654435761u ^ GetTickCount() ^ (++counter * 40503u);
    std::wstring suffix(9, L'.');
    for (size_t digit = 8; digit > 0; --digit, mixed >>= 4) suffix[digit] = L"0123456789abcdef"[mixed & 15];
    return Reachable(folder + L"." + name + suffix);
}

// The new content under a temporary name, removed again unless kept.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::wstring& target) {
        for (int attempt = 0; attempt < 100 && !handle_.IsOpen(); ++attempt) {
            path_ = TemporaryName(target);
            handle_ = UniqueHandle(CreateFileW(path_.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!handle_.IsOpen() && GetLastError() != ERROR_FILE_EXISTS) break;
        }
        if (!handle_.IsOpen()) path_.clear();
    }
    ~TemporaryFile() {
        handle_.Reset();
        if (path_.empty()) return;
        SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only copy must go too
        DeleteFileW(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    HANDLE Handle() const { return handle_.Get(); }
    bool IsOpen() const { return handle_.IsOpen(); }
    // Closes the file and gives it the target's name, replacing what is there.
    bool RenameTo(const std::wstring& target) {
        if (!handle_.Reset() ||
            !MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return false;
        }
        path_.clear();
        return true;
    }

private:
    std::wstring path_;
    UniqueHandle handle_;
};

}  // namespace platform
