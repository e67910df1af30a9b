#pragma once
// The running test process as its system sees it: one file per system
// behind these calls (this_process_posix.cpp, this_process_win32.cpp).

#include <memory>

// The file that takes any bytes and keeps none: /dev/null, NUL.
const char* NullDevice();

// What the system's executables' names end in: "", ".exe".
const char* ExecutableSuffix();

// The most memory the process has held in RAM so far.
long PeakResidentKilobytes();

// Limits the calling thread and every thread it starts (on Windows: the
// whole process) to the first core it may run on, for as long as it lives.
class OneCore {
public:
    OneCore();
    ~OneCore();
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    struct Before;
    std::unique_ptr<Before> before_;
};
