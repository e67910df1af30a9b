#pragma once
// An item's times: the DOS date and time of its directory entry, replaced
// where its local extra field holds an extended timestamp ("UT") block.
// They are read as calendar seconds, the unit of the written file; only the
// record handed out carries them as FILETIMEs.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zip/zip_reader.h"

// Seconds since 1970-01-01 00:00 UTC; none where the archive gives no valid time.
struct ItemTimes {
    std::optional<int64_t> access, creation, write;
};

// DOS date (high 16 bits) and time (low 16 bits), taken as local time and
// turned into UTC with the time-zone offset in force now, not the one in
// force at that date. None when the fields are no calendar time (month 0, ...).
std::optional<int64_t> DosTimeToUnixTime(uint32_t dosDateTime);

// Overwrites the times with those of the first "UT" block of the extra
// field: bit 0 of its flags write, bit 1 access, bit 2 creation, in that
// order. A time that its block (or the field) is too short to hold is left
// as it was.
void ApplyExtendedTimestamp(const unsigned char* field, size_t length, ItemTimes& times);

// The record's form of a time; 0 for none.
FILETIME FileTimeOf(std::optional<int64_t> seconds);
