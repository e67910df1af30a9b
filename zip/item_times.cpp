#include "zip/item_times.h"

#include <ctime>

namespace {

constexpr int64_t kIntervalsPerSecond = 10000000;
constexpr int64_t kSeconds1601To1970 = 11644473600;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Local time minus UTC, in seconds, as it stands at this moment.
int64_t LocalOffsetNow() {
    const time_t now = std::time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

uint16_t Read16(const unsigned char* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

int32_t ReadSigned32(const unsigned char* at) {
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
    struct tm fields {};
    fields.tm_year = static_cast<int>(date >> 9) + 1980 - 1900;
    fields.tm_mon = static_cast<int>((date >> 5) & 15) - 1;
    fields.tm_mday = static_cast<int>(date & 31);
    fields.tm_hour = static_cast<int>(time >> 11);
    fields.tm_min = static_cast<int>((time >> 5) & 63);
    fields.tm_sec = static_cast<int>(time & 31) * 2;
    const int year = fields.tm_year + 1900;
    if (fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday < 1 ||
        fields.tm_mday > DaysInMonth(year, fields.tm_mon + 1) || fields.tm_hour > 23 ||
        fields.tm_min > 59 || fields.tm_sec > 59) {
        return std::nullopt;
    }
    return static_cast<int64_t>(timegm(&fields)) - LocalOffsetNow();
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
            const size_t available = length - (offset + 4);
            ReadTimestampBlock(field + offset + 4, dataLength < available ? dataLength : available, times);
            return;
        }
        offset += 4 + dataLength;
    }
}
