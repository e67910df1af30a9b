// The file layer on Windows: files, times, free space and the executable's
// path. Folder listings and the entry operations are in
// folder_listing_win32.cpp.

#include "platform/file_system.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/win32_copy.h"
#include "platform/win32_entry.h"
#include "platform/win32_file_data.h"
#include "platform/win32_file_time.h"
#include "platform/win32_running_image.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

HANDLE AsHandle(intptr_t file) { return reinterpret_cast<HANDLE>(file); }
intptr_t AsFile(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(handle);
}

// The running program's file moves aside and the copy takes its name; when
// the copy cannot, the old file comes back.
bool RenameSettingAside(TemporaryFile& copy, const std::wstring& to) {
    const std::wstring aside = to + L".old";
    SetFileAttributesW(aside.c_str(), FILE_ATTRIBUTE_NORMAL);  // a leftover of an earlier run
    DeleteFileW(aside.c_str());
    if (!MoveFileExW(to.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
    if (copy.RenameTo(to)) return true;
    MoveFileExW(aside.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    return false;
}

// Opens a file for reading as plain opens do: through a link at its name,
// letting others read and write it meanwhile.
HANDLE OpenForReading(const std::string& path, DWORD share) {
    std::wstring wide;
    if (!WidePath(path, wide)) return INVALID_HANDLE_VALUE;
    return CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string ToSystemPath(const std::string& path) {
    std::string system = path;
    // "/" (0x2F) is never part of a double-byte character of the ANSI code page.
    std::replace(system.begin(), system.end(), '/', '\\');
    return system;
}

bool PathExists(const std::string& path) {
    std::wstring wide;
    return WidePath(path, wide) && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint64_t FreeSpace(const std::string& path) {
    std::wstring folder = L".";  // "" is the current folder, as the folder of a bare file name is
    if (!path.empty() && !WidePath(path, folder)) return 0;
    // The volume of a file is its folder's; the call takes folders only.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const size_t cut = folder.find_last_of(L'\\');
        folder = cut == std::wstring::npos ? L"." : folder.substr(0, cut + 1);
    }
    // A share's root must end in "\"; any folder may.
    if (folder.back() != L'\\') folder += L'\\';
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return 0;
    return available.QuadPart;
}

bool CreateFolder(const std::string& path) {
    std::wstring wide;
    return WidePath(path, wide) && CreateDirectoryW(wide.c_str(), nullptr) != 0;
}

bool CopyOpenFileOver(HANDLE source, const std::string& target) {
    std::wstring to;
    if (!WidePath(target, to)) return false;
    const DWORD existing = GetFileAttributesW(to.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(source, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }

    TemporaryFile copy(to);
    if (!copy.IsOpen() || !CopyData(source, copy.Handle())) return false;
    // After the last write, which would set the write time anew. Of the
    // attributes only the read-only flag is the source's (0 leaves them).
    FILE_BASIC_INFO basic{};
    basic.LastAccessTime = AsLarge(info.ftLastAccessTime);
    basic.LastWriteTime = AsLarge(info.ftLastWriteTime);
    basic.FileAttributes =
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE : 0;
    if (!SetFileInformationByHandle(copy.Handle(), FileBasicInfo, &basic, sizeof basic)) return false;
    // A read-only target gives way to the new file, which has the flag the
    // source has; the rename alone would fail on it.
    const bool readOnly = existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && !SetFileAttributesW(to.c_str(), existing & ~FILE_ATTRIBUTE_READONLY)) return false;
    if (copy.RenameTo(to) || (IsRunningExecutable(to) && RenameSettingAside(copy, to))) return true;
    if (readOnly) SetFileAttributesW(to.c_str(), existing);
    return false;
}

bool CopyFileOver(const std::string& source, const std::string& target) {
    // A folder does not open without backup semantics, so it fails here.
    const UniqueHandle from(OpenForReading(source, FILE_SHARE_READ | FILE_SHARE_WRITE));
    return from.IsOpen() && CopyOpenFileOver(from.Get(), target);
}

AppendingFile::~AppendingFile() {
    if (file_ != -1) CloseHandle(AsHandle(file_));
}

bool AppendingFile::Open(const std::string& path) {
    if (file_ != -1) CloseHandle(AsHandle(file_));
    file_ = -1;
    std::wstring wide;
    if (!WidePath(path, wide)) return false;
    // Others may read the day's file, and append to it, while it is open.
    file_ = AsFile(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    return file_ != -1;
}

bool AppendingFile::AppendWhole(const std::string& data) {
    if (file_ == -1 || data.size() > kMostPerCall) return false;
    if (data.empty()) return true;
    const HANDLE file = AsHandle(file_);
    // Offset all ones: at the end as it stands when the write happens, as
    // O_APPEND writes; the file's position then stands just past the data.
    OVERLAPPED atEnd{};
    atEnd.Offset = atEnd.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    const bool wrote = WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, &atEnd) != 0;
    if (wrote && written == data.size()) return true;
    if (written > 0) {
        LARGE_INTEGER end{}, start{};
        if (SetFilePointerEx(file, start, &end, FILE_CURRENT) && end.QuadPart >= written) {
            start.QuadPart = end.QuadPart - written;
            if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) SetEndOfFile(file);
        }
    }
    return false;
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Create(const std::string& path, uint32_t permissions) {
    Close();
    std::wstring wide;
    if (!WidePath(path, wide)) return false;
    // The flag only binds later opens: this handle still writes the file
    // and sets its times.
    const DWORD attributes = (permissions & 0200) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    file_ = AsFile(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, attributes,
                               nullptr));
    return file_ != -1;
}

bool OutputFile::Write(const void* data, size_t size) { return file_ != -1 && WriteAll(AsHandle(file_), data, size); }

bool OutputFile::Close() {
    if (file_ == -1) return true;
    const bool closed = CloseHandle(AsHandle(file_)) != 0;
    file_ = -1;
    return closed;
}

bool OutputFile::SetTimes(int64_t accessTime, int64_t writeTime) {
    FILETIME access{}, write{};
    return file_ != -1 && FileTimeOf(accessTime, access) && FileTimeOf(writeTime, write) &&
           SetFileTime(AsHandle(file_), nullptr, &access, &write) != 0;
}

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::string& path) {
    Close();
    file_ = AsFile(OpenForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE));
    LARGE_INTEGER size{};
    if (file_ != -1 && GetFileSizeEx(AsHandle(file_), &size)) {
        size_ = static_cast<uint64_t>(size.QuadPart);
        return true;
    }
    Close();
    return false;
}

void InputFile::Close() {
    if (file_ != -1) CloseHandle(AsHandle(file_));
    file_ = -1;
    size_ = 0;
}

int64_t InputFile::ReadAt(uint64_t offset, void* buffer, size_t size) const {
    if (file_ == -1) return -1;
    char* next = static_cast<char*>(buffer);
    size_t done = 0;
    // Each read names its own offset, so readers on other threads never
    // meet in the file's position; only the file's end ends a read short.
    while (done < size) {
        OVERLAPPED at{};
        const uint64_t from = offset + done;
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD got = 0;
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(size - done, kMostPerCall));
        if (!ReadFile(AsHandle(file_), next + done, piece, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

bool ReadLastWriteTime(const std::string& path, int64_t& writeTime) {
    // Read sharing only: a file that another process is writing stays undated.
    const UniqueHandle file(OpenForReading(path, FILE_SHARE_READ));
    FILETIME write{};
    if (!file.IsOpen() || !GetFileTime(file.Get(), nullptr, nullptr, &write)) return false;
    writeTime = SecondsOf(write);
    return true;
}

bool IsHeldOpen(const std::string& path) {
    std::wstring wide;
    if (!WidePath(path, wide)) return false;
    // Asking for delete access while letting others do anything fails only
    // when an open handle does not share deletion.
    const UniqueHandle probe(CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return !probe.IsOpen() && GetLastError() == ERROR_SHARING_VIOLATION;
}

std::string SetAsideName(const std::string& path) { return path + ".old"; }

void RemoveSetAside(const std::string& executable) {
    if (!executable.empty()) DeleteFileAt(SetAsideName(executable));  // still running: it stays for the next start
}

std::string NameKey(const std::string& name) {
    std::wstring wide;
    if (name.empty() || !WidePath(name, wide)) return name;
    // Upper case as the file system compares names, whatever the user's locale.
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(),
                                     static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr, 0);
    if (length <= 0) return name;
    std::wstring upper(static_cast<size_t>(length), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), static_cast<int>(wide.size()), &upper[0],
                  length, nullptr, nullptr, 0);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, upper.c_str(), length, nullptr, 0, nullptr, nullptr);
    std::string key(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes <= 0) return name;
    WideCharToMultiByte(CP_UTF8, 0, upper.c_str(), length, &key[0], bytes, nullptr, nullptr);
    return key;
}

std::string ExecutablePath() {
    // The length is unknown in advance: grow until it fits with room to spare.
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::string();
        if (length < buffer.size()) break;
        buffer.resize(buffer.size() * 2);
    }
    const std::wstring path(buffer.data(), length);
    std::string text;
    if (AnsiText(path, text)) return text;
    // A name the code page cannot spell may have a short one that it can.
    const DWORD shortLength = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (shortLength == 0) return std::string();
    std::wstring shortPath(shortLength, L'\0');
    shortPath.resize(GetShortPathNameW(path.c_str(), &shortPath[0], shortLength));
    return AnsiText(shortPath, text) ? text : std::string();
}

}  // namespace platform
