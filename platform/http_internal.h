#pragma once
// Shared by the HTTP layer's sources; not part of its interface.

#include <cstdint>
#include <string>

namespace platform {

// Leaves code as the thread's last error; returns false for the caller to pass on.
bool FailWith(uint32_t code);

// Letters, digits, "-", "." and "_", or an [IPv6] literal.
bool IsValidHostName(const std::string& host);

}  // namespace platform
