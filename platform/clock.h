#pragma once
// Local date and time, and calendar conversions in the local time zone.

#include <cstdint>

namespace platform {

struct LocalDateTime {
    int year = 0;    // e.g. 2024
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;
    int second = 0;
};

// Calendar seconds now (UTC).
int64_t CurrentTime();

// The local date and time of a calendar moment; false when it cannot be converted.
bool ToLocalDateTime(int64_t time, LocalDateTime& local);

// Calendar seconds of a local date and time taken as standard time
// (daylight-saving flag 0); false when the date cannot be converted.
bool FromLocalStandardTime(const LocalDateTime& local, int64_t& time);

}  // namespace platform
