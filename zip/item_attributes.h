#pragma once
// An item's attributes from the "version made by" host and the external
// attributes of its directory entry.

#include <cstdint>

// The Unix mode that hosts other than MS-DOS and VFAT keep in the high 16
// bits of the external attributes: its type and permission bits as the
// format numbers them, whatever system reads the archive.
constexpr uint32_t kUnixTypeBits = 0170000;
constexpr uint32_t kUnixRegularFile = 0100000;
constexpr uint32_t kUnixFolder = 0040000;     // also set in a few other types
constexpr uint32_t kUnixPermissions = 0777;   // rwxrwxrwx
constexpr uint32_t kUnixOwnerWrite = 0200;
constexpr uint32_t kDefaultFileMode = 0644;   // rw-r--r--
constexpr uint32_t kReadOnlyFileMode = 0444;  // r--r--r--

// The ZIP_ATTR_* bits: hosts 0 (MS-DOS), 7, 11 and 14 (VFAT) store them in
// the low byte; every other host stores a Unix mode in the high 16
// bits, whose folder type and owner-write bit give folder and read-only.
uint32_t ItemAttributes(unsigned host, uint32_t externalAttributes);

// Permission bits of the file written for a file item: the Unix mode of a
// regular file made on Unix (type bits kUnixRegularFile or none), without setuid,
// setgid and sticky; otherwise rw-r--r--, or r--r--r-- for a read-only item.
// A symbolic link or other special item is written as a plain file holding
// its stored bytes and so gets the default too.
uint32_t ItemFileMode(unsigned host, uint32_t externalAttributes, uint32_t attributes);
