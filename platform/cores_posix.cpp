/*
 * Counts the cores in the calling thread's affinity mask; if that cannot be read, the hardware
 * count, which may be 0 when unknown, stands in.
 */
#include "platform/cores.h"

#include <sched.h>

#include <thread>

namespace platform {

unsigned UsableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&cores));
    }
    const unsigned online = std::thread::hardware_concurrency();
    return online > 0 ? online : 1;
}

}  // namespace platform
