#pragma once
// curl's failures as WinINet error codes.

#include <curl/curl.h>

#include <cstdint>

namespace platform {

// The code for a transfer on easy that ended with failure (not CURLE_OK).
uint32_t InternetCodeOf(CURL* easy, CURLcode failure);

}  // namespace platform
