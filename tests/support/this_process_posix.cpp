// The test process on POSIX.

#include "support/this_process.h"

#include <sched.h>
#include <sys/resource.h>

const char* NullDevice() { return "/dev/null"; }

const char* ExecutableSuffix() { return ""; }

long PeakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux already reports this in kilobytes, so nothing is converted.
    return usage.ru_maxrss;
}

struct OneCore::Before {
    cpu_set_t cores;
};

OneCore::OneCore() : before_(new Before) {
    // Pid 0 means the calling thread; its mask is kept for the destructor, which must therefore
    // run on the same thread.
    sched_getaffinity(0, sizeof before_->cores, &before_->cores);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the lowest allowed core: from 2, 3 and 6, only 2 remains.
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &before_->cores)) {
            CPU_SET(core, &one);
            break;
        }
    }
    sched_setaffinity(0, sizeof one, &one);
}

OneCore::~OneCore() { sched_setaffinity(0, sizeof before_->cores, &before_->cores); }
