#pragma once
// What an install that is all or nothing needs of the file system, beyond
// the file layer: renames that keep the old file, data and folder entries
// made durable, and checks that tell beforehand whether a name can be
// replaced. Paths as in file_system.h ("\" and "/" alike, ANSI code page).
//
// One file per system: durable_files_posix.cpp, durable_files_win32.cpp.

#include <string>
#include <vector>

namespace platform {

// True when both existing paths lie on one file system, so that a rename
// between them moves the entry without copying data; false when that cannot
// be learnt (a missing path, or on Windows a volume without a serial number).
bool SameFileSystem(const std::string& a, const std::string& b);

// Renames from to to, replacing a file (or a link itself) at to in one step;
// never copies. On Windows written through, and a read-only file at to is
// replaced too.
bool RenameOver(const std::string& from, const std::string& to);

// Keeps target's old file under backup (a name not yet taken, on the same
// file system) without copying its data: by a hard link, so that target
// stays in place, or, where that cannot be done or the file could not be
// replaced afterwards (no hard links there; on Windows a running program's
// file, a read-only one or one open elsewhere), by moving target to backup.
// RenameOver(replacement, target) then puts the new file in its place.
// After true, backup is the old file; after false, target is as it was.
bool KeepBackup(const std::string& target, const std::string& backup);

// Copies source (never read through a symbolic link) to target, which must
// not exist yet (false when it does), with source's permission bits (on
// Windows its read-only flag) and last-write time. The data is written, not
// yet made durable (SyncFiles does that).
bool CopyFileAs(const std::string& source, const std::string& target);

// Makes the data of the files durable: on Linux one syncfs of each file
// system they lie on, on Windows FlushFileBuffers of each file (a read-only
// one too). False when a file is missing (on Windows: or open elsewhere
// without write sharing); true for none.
bool SyncFiles(const std::vector<std::string>& files);

// Makes the entries of a folder (renames, creations, deletions in it)
// durable: an fsync of the folder on POSIX; on Windows, where every rename
// of ours is written through, a flush of the folder where the system allows
// one, and true otherwise.
bool SyncFolder(const std::string& folder);

// Writes content to path whole or not at all, and durably: a temporary file
// beside it, written and synced, renamed over path, and path's folder synced.
bool WriteFileDurably(const std::string& path, const std::string& content);

// Reads a whole file (a journal, a release record: small enough to hold);
// false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& content);

// True when this process can put a new file under the name target: its
// folder exists and takes new entries and renames in it (on POSIX: writable
// and searchable by us, and when sticky, the folder or the target is ours),
// and an existing target is a file (or a link) that can go (on Windows: not
// held open without delete sharing). A read-only file does not stand in the
// way; a folder in its place does.
bool CanReplace(const std::string& target);

// True where the system keeps a file in use from being replaced or deleted
// while it lets it be renamed (Windows: a running program's file or a loaded
// library, this program's own or another's, and a file open elsewhere that
// shares deletion but not writing): its old version can only be moved aside,
// under a free name beside it, and removed once it is let go. Never on POSIX.
bool KeepsRunningFileInPlace(const std::string& path);

}  // namespace platform
