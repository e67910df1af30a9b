#pragma once
// FILETIME (100 ns ticks since 1601, UTC) and calendar seconds (since 1970).

#include <windows.h>

#include <cstdint>

namespace platform {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

// Whole seconds, rounded down: a moment 0.5 s before 1970 is -1.
inline int64_t SecondsOf(const FILETIME& time) {
    const uint64_t ticks = static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    return static_cast<int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
}

// False for a moment before 1601 or beyond what 64-bit ticks hold.
inline bool FileTimeOf(int64_t seconds, FILETIME& time) {
    if (seconds < -kSecondsFrom1601To1970 || seconds > INT64_MAX / kTicksPerSecond - kSecondsFrom1601To1970) {
        return false;
    }
    const uint64_t ticks = static_cast<uint64_t>(seconds + kSecondsFrom1601To1970) * kTicksPerSecond;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return true;
}

}  // namespace platform
