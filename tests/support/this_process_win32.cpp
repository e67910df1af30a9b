// The test process on Windows.

#include "support/this_process.h"

#include <windows.h>
#include <psapi.h>

const char* NullDevice() { return "NUL"; }

const char* ExecutableSuffix() { return ".exe"; }

long PeakResidentKilobytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

// The process's mask, which its threads' masks may only narrow.
struct OneCore::Before {
    DWORD_PTR process = 0;
};

OneCore::OneCore() : before_(new Before) {
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &before_->process, &system) || before_->process == 0) return;
    const DWORD_PTR first = before_->process & (~before_->process + 1);  // its lowest set bit
    SetProcessAffinityMask(GetCurrentProcess(), first);
}

OneCore::~OneCore() {
    if (before_->process != 0) SetProcessAffinityMask(GetCurrentProcess(), before_->process);
}
