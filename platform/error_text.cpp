#include "platform/error_text.h"

namespace platform {

bool SystemErrorText(uint32_t, std::string&) {
    // errno texts would be wrong here: the codes are WinINet's, not errno
    // values, and the network texts say more than a borrowed number could.
    return false;
}

}  // namespace platform
