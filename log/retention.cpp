#include "log/logger.h"
#include "platform/file_system.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only names the writer makes: 2024-03-05.txt, never notes.txt or 2024-03-05.log.
bool IsDailyFileName(const std::string& name) {
    static constexpr char shape[] = "0000-00-00.txt";
    if (name.size() != sizeof shape - 1) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (shape[i] == '0' ? !IsDigit(name[i]) : name[i] != shape[i]) return false;
    }
    return true;
}

// True when the day of the file's last write began before cutOff. A file that
// cannot be opened or dated is not old.
bool IsOld(const std::string& path, int64_t cutOff) {
    int64_t writeTime = 0;
    platform::LocalDateTime day;
    if (!platform::ReadLastWriteTime(path, writeTime) || !platform::ToLocalDateTime(writeTime, day)) {
        return false;
    }
    if (day.year < 1900 || day.month < 1 || day.month > 12 || day.day < 1 || day.day > 31) return false;
    day.hour = day.minute = day.second = 0;
    int64_t dayStart = 0;
    if (!platform::FromLocalStandardTime(day, dayStart)) return false;
    return dayStart < cutOff;
}

}  // namespace

void Logger::removeOldFiles() {
    // A negative count would put the cut-off in the future and delete every
    // daily file, the one just written included: it switches retention off.
    if (keepDays < 0) return;
    const int64_t cutOff = clock_->Now() - static_cast<int64_t>(keepDays) * 24 * 3600;
    platform::FolderListing listing;
    if (!listing.Open(logFolder)) return;
    platform::FolderEntry entry;
    while (listing.Next(entry)) {
        if (entry.isFolder || !IsDailyFileName(entry.name)) continue;
        const std::string path = logFolder + entry.name;  // logFolder ends in "\\"
        if (IsOld(path, cutOff)) platform::DeleteFileAt(path);  // a failure is tried again next line
    }
}
