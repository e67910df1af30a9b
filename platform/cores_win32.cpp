#include "platform/cores.h"

#include <windows.h>

namespace platform {

unsigned UsableCores() {
    DWORD_PTR process = 0, system = 0;
    unsigned count = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        for (; process != 0; process &= process - 1) ++count;  // one set bit a turn
    }
    // No mask (threads in several processor groups give none): every core.
    if (count == 0) count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? count : 1;
}

}  // namespace platform
