/*
 * Reads the two forms in which an item's times come, packed DOS fields and timestamp blocks, as
 * seconds since 1970, and converts such seconds to FILETIME counts. The DOS time has to fill all
 * three fields first, because ApplyExtendedTimestamp overwrites just those its block holds.
 * Everything works on values passed in, apart from the local clock offset, which is looked up on
 * each DOS conversion.
 */
#include "zip/item_times.h"

#include "platform/clock.h"

namespace {

constexpr int64_t kIntervalsPerSecond = 10000000;
constexpr int64_t kSeconds1601To1970 = 11644473600;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Seconds from 1970-01-01 00:00 to a date and time of the proleptic
// Gregorian calendar, counted as UTC counts them (days by the civil rule).
int64_t CalendarSeconds(int year, int month, int day, int hour, int minute, int second) {
    const int64_t y = month <= 2 ? year - 1 : year;
    // Rounds down for negative years too: y = -1 gives era -1 and yearOfEra 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    // Years run from March here, so a leap day comes last: March 1 is day 0, February 29 is day
    // 365.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01, era 4 and dayOfEra 135080 give 584388 + 135080 - 719468 = 0.
    const int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

// Local time minus UTC, in seconds, as it stands at this moment.
int64_t LocalOffsetNow() {
    const int64_t now = platform::CurrentTime();
    platform::LocalDateTime local;
    if (!platform::ToLocalDateTime(now, local)) return 0;
    // Local fields counted as if they were UTC exceed now by the offset: two hours ahead gives
    // 7200.
    return CalendarSeconds(local.year, local.month, local.day, local.hour, local.minute, local.second) - now;
}

uint16_t Read16(const unsigned char* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

int32_t ReadSigned32(const unsigned char* at) {
    // Widened before shifting, so a high top byte cannot overflow int; FF FF FF FF becomes -1, a
    // second before 1970.
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

// data: the block's data after its tag and length, flags byte first.
void ReadTimestampBlock(const unsigned char* data, size_t size, ItemTimes& times) {
    if (size == 0) return;
    const unsigned flags = data[0];
    std::optional<int64_t>* const targets[] = {&times.write, &times.access, &times.creation};
    size_t at = 1;
    for (unsigned bit = 0; bit < 3; ++bit) {
        // An absent time takes no bytes: with flags 5, write is at 1 and creation at 5.
        if ((flags & (1u << bit)) == 0) continue;
        if (at + 4 > size) return;
        *targets[bit] = ReadSigned32(data + at);
        at += 4;
    }
}

}  // namespace

std::optional<int64_t> DosTimeToUnixTime(uint32_t dosDateTime) {
    const uint32_t date = dosDateTime >> 16;
    const uint32_t time = dosDateTime & 0xFFFF;
    const int year = static_cast<int>(date >> 9) + 1980;
    const int month = static_cast<int>((date >> 5) & 15);
    const int day = static_cast<int>(date & 31);
    const int hour = static_cast<int>(time >> 11);
    const int minute = static_cast<int>((time >> 5) & 63);
    const int second = static_cast<int>(time & 31) * 2;
    // Month is tested before DaysInMonth uses it as a table index. Seconds can reach 62, as five
    // bits are doubled.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    return CalendarSeconds(year, month, day, hour, minute, second) - LocalOffsetNow();
}

FILETIME FileTimeOf(std::optional<int64_t> seconds) {
    if (!seconds) return 0;
    return static_cast<FILETIME>((*seconds + kSeconds1601To1970) * kIntervalsPerSecond);
}

void ApplyExtendedTimestamp(const unsigned char* field, size_t length, ItemTimes& times) {
    if (length <= 4) return;
    // Each block: 2-byte tag, 2-byte length, that many bytes of data.
    for (size_t offset = 0; offset + 4 < length;) {
        const size_t dataLength = Read16(field + offset + 2);
        if (field[offset] == 'U' && field[offset + 1] == 'T') {
            // A stated length may run past the field, so the smaller of the two bounds the read.
            const size_t available = length - (offset + 4);
            ReadTimestampBlock(field + offset + 4, dataLength < available ? dataLength : available, times);
            return;
        }
        // Moves on by at least 4 even for an empty block, so the loop ends.
        offset += 4 + dataLength;
    }
}
