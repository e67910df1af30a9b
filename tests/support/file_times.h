#pragma once
// Dates a file or folder for a test: last-access and last-write time in
// calendar seconds, as the file layer reads them back.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

inline bool SetTimesOf(const std::string& path, int64_t accessTime, int64_t writeTime) {
    const timespec times[2] = {{static_cast<time_t>(accessTime), 0}, {static_cast<time_t>(writeTime), 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}
