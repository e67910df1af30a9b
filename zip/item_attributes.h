#pragma once
// An item's attributes from the "version made by" host and the external
// attributes of its directory entry.

#include <sys/types.h>

#include <cstdint>

// The ZIP_ATTR_* bits: hosts 0 (MS-DOS), 7, 11 and 14 (VFAT) store them in
// the low byte; every other host stores a Unix mode in the high 16
// bits, whose folder type and owner-write bit give folder and read-only.
uint32_t ItemAttributes(unsigned host, uint32_t externalAttributes);

// Permission bits of the file written for a file item: the Unix mode of a
// regular file made on Unix (type bits S_IFREG or none), without setuid,
// setgid and sticky; otherwise rw-r--r--, or r--r--r-- for a read-only item.
// A symbolic link or other special item is written as a plain file holding
// its stored bytes and so gets the default too.
mode_t ItemFileMode(unsigned host, uint32_t externalAttributes, uint32_t attributes);
