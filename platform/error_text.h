#pragma once
// The system's own message text for an error code, where it has one.

#include <cstdint>
#include <string>

namespace platform {

// False when the system has no text for the code; the caller then shows its
// own. Linux keeps no message table for these codes: the network codes
// (12001 and up) and 1, the code of a caught exception, have none.
bool SystemErrorText(uint32_t code, std::string& text);

}  // namespace platform
