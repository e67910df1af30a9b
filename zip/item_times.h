#pragma once
// An item's times: the DOS date and time of its directory entry, replaced
// where its local extra field holds an extended timestamp ("UT") block.

#include <cstddef>
#include <cstdint>

#include "zip/zip_reader.h"

// DOS date (high 16 bits) and time (low 16 bits), taken as local time and
// turned into UTC with the time-zone offset in force now, not the one in
// force at that date. 0 when the fields are no calendar time (month 0, ...).
FILETIME DosTimeToFileTime(uint32_t dosDateTime);

// Seconds since 1970-01-01 00:00 UTC as a FILETIME, and back.
FILETIME UnixTimeToFileTime(int64_t seconds);
int64_t FileTimeToUnixTime(FILETIME time);

// Overwrites the entry's times with those of the first "UT" block of the
// extra field: bit 0 of its flags writeTime, bit 1 accessTime, bit 2
// creationTime, in that order. A time that its block (or the field) is too
// short to hold is left as it was.
void ApplyExtendedTimestamp(const unsigned char* field, size_t length, ZipEntry& entry);
