#pragma once
// The processor cores work may be spread over.

namespace platform {

// The cores this process may run on (its affinity, as taskset or SetProcessAffinityMask sets it), at
// least 1.
unsigned UsableCores();

}  // namespace platform
