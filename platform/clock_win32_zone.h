#pragma once
// The conversions of clock.h for a time zone given by its rules. The
// system's zone is the machine's, one for all; with the rules as a parameter
// the conversions can also be checked in a zone of one's choosing.

#include <windows.h>

#include <cstdint>

#include "platform/clock.h"

namespace platform {

// A zone's rules for one year, as GetTimeZoneInformationForYear gives them;
// false when they cannot be had.
using ZoneRules = bool (*)(int year, TIME_ZONE_INFORMATION& rules);

bool ToLocalDateTimeIn(ZoneRules zone, int64_t time, LocalDateTime& local);
bool FromLocalStandardTimeIn(ZoneRules zone, const LocalDateTime& local, int64_t& time);

}  // namespace platform
