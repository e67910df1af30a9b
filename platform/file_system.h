#pragma once
// The file layer: what the logger, the install steps and the zip reader need
// of the file system. Every path may mix "\" and "/"; both name the separator.
// Times are calendar seconds (UTC), as time_t counts them. A symbolic link
// here is any link the system has: on Windows every reparse point (symbolic
// link or junction).
//
// One file per system behind it: file_system_posix.cpp, and on Windows
// file_system_win32.cpp with folder_listing_win32.cpp, where paths are text
// of the ANSI code page handed to the wide calls.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The path with the system's own separator throughout: a\b/c -> a/b/c on
// POSIX, a\b\c on Windows.
std::string ToSystemPath(const std::string& path);

// True when anything (file, folder, link) exists under that name.
bool PathExists(const std::string& path);

// Bytes free for an ordinary user (blocks kept for root do not count; on
// Windows, what the caller's quota leaves) on the file system that holds path
// ("" being the current folder); 0 when that cannot be learnt.
uint64_t FreeSpace(const std::string& path);

// Creates one folder level; false when it fails (also when it exists).
bool CreateFolder(const std::string& path);

struct FolderEntry {
    std::string name;       // without folder
    bool isFolder = false;  // a symbolic link is never a folder
};

// True when the name itself is a symbolic link (whatever it points to).
bool IsSymbolicLink(const std::string& path);

// Lists one folder, "." and ".." included, in the file system's order.
// Entries are examined without following symbolic links, so a listing used
// for deletion never leaves the tree.
//
// A tree walk (a removal, a copy) opens its folders with OpenTree and
// OpenSubFolder: none of them is ever opened through a symbolic link, and each
// sub-folder is opened relative to the folder it was listed in, so a link
// swapped in for a folder while the walk runs is never followed. The entry
// operations act relative to the open folder in the same way. (Windows has
// no opening relative to a folder: there each entry is reached by its joined
// path and then proven, by its open handle, to be that very entry of the
// open folder and no link; what fails the proof is left alone.)
class FolderListing {
public:
    FolderListing();
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // False when the folder cannot be read. The folder's own name may be a
    // link to a folder (a log folder may be one).
    bool Open(const std::string& folder);
    // The root of a walk: false as well when its name is a symbolic link.
    bool OpenTree(const std::string& folder);
    // Entry name of parent as a folder: false when it is none, a link included.
    bool OpenSubFolder(const FolderListing& parent, const std::string& name);
    bool Next(FolderEntry& entry);         // false when no entry is left
    void Close();

    bool IsLinkEntry(const std::string& name) const;      // the entry itself is a link
    bool DeleteEntry(const std::string& name) const;      // a file, or a link itself
    bool RemoveEmptyEntry(const std::string& name) const; // an empty sub-folder

private:
    friend bool CopyFileOver(const FolderListing&, const std::string&, const std::string&);
    struct Folder;  // the system's open folder
    std::unique_ptr<Folder> folder_;
};

// Copies one file over another (the target may exist), keeping the source's
// permission bits (on Windows: its read-only attribute) and last-write time.
// The new content is written to a temporary file beside the target and
// renamed over it, so the target is never half written and a program running
// from it keeps its old file. On POSIX a target whose owner has no write
// permission is left alone (false); on Windows a read-only target is
// replaced and the new file has the source's flag. A target that the system
// lets nobody replace while it is in use is left alone (on Windows: a file
// open without delete sharing); the running executable itself is set aside
// (SetAsideName) and replaced.
bool CopyFileOver(const std::string& source, const std::string& target);
// The same for entry name of a walked folder, never read through a link.
bool CopyFileOver(const FolderListing& folder, const std::string& name, const std::string& target);

// Deletes one file (or a symbolic link itself, never what it points to). The
// file's own permission does not keep it (a read-only file goes too); the
// folder's does, and on Windows a file that is open without delete sharing.
bool DeleteFileAt(const std::string& path);

// Removes one empty folder (never a link to one).
bool RemoveEmptyFolder(const std::string& path);

// A file opened for appending, created when missing.
class AppendingFile {
public:
    AppendingFile() = default;
    ~AppendingFile();  // closes
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    bool Open(const std::string& path);  // false when it cannot be opened
    // Appends data in one write. A write that falls short (a full disk) is
    // cut back to where data began, so the file holds all of it or none.
    // Other processes may read the file meanwhile.
    bool AppendWhole(const std::string& data);

private:
    intptr_t file_ = -1;  // descriptor or handle; -1 when none
};

// A file created (or truncated) for writing.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // closes
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates the file with the given permission bits, numbered
    // as Unix and a zip's Unix mode number them (0644: rw-r--r--). Where
    // files keep only a read-only flag (Windows), bits without the owner's
    // write bit (0200) make the file read-only; it is still written, and its
    // times set, through this object.
    bool Create(const std::string& path, uint32_t permissions = 0644);
    bool Write(const void* data, size_t size);  // all of it, or false
    bool Close();                                // false when a write-back fails
    bool IsOpen() const { return file_ != -1; }
    // Sets last-access and last-write time.
    bool SetTimes(int64_t accessTime, int64_t writeTime);

private:
    intptr_t file_ = -1;  // descriptor or handle; -1 when none
};

// An existing file opened for reading only, read at any offset without a
// position of its own, so that readers of different parts (threads among
// them) never disturb each other.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();  // closes
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool Open(const std::string& path);  // false when it cannot be opened
    void Close();
    bool IsOpen() const { return file_ != -1; }
    uint64_t Size() const { return size_; }  // as it stood when opened
    // Up to size bytes from offset on: fewer only where the file ends; -1 on failure.
    int64_t ReadAt(uint64_t offset, void* buffer, size_t size) const;

private:
    intptr_t file_ = -1;  // descriptor or handle; -1 when none
    uint64_t size_ = 0;
};

// Opens an existing file for reading and tells its last-write time; false
// when it cannot be opened (on Windows also while another process holds it
// open for writing, since the file is opened letting others only read).
bool ReadLastWriteTime(const std::string& path, int64_t& writeTime);

// True while some process holds the file open in a way that keeps it from
// being replaced or deleted (on Windows: open without delete sharing). Never
// on POSIX, where an open file is replaced like any other.
bool IsHeldOpen(const std::string& path);

// Where the system keeps a running program's file in place (Windows),
// CopyFileOver onto the running executable first moves that file aside to
// SetAsideName(target) = target + ".old", and the new one takes its name.
// RemoveSetAside(executable) removes what a run before left there; it is
// done at start-up. On POSIX nothing is ever set aside and it does nothing.
std::string SetAsideName(const std::string& path);
void RemoveSetAside(const std::string& executable);

// The form under which the file system tells two names apart: on Windows
// names that differ only in case are one (the key is upper case), on POSIX
// the name itself.
std::string NameKey(const std::string& name);

// Full path of the running executable, never cut; "" when it cannot be told
// (on Windows: when the ANSI code page cannot spell it, not even by its
// short name).
std::string ExecutablePath();

}  // namespace platform
