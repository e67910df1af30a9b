#include "net/internet_error_text.h"

#include "platform/network_errors.h"

std::string InternetErrorText(uint32_t code) {
    const char* text = platform::NetworkErrorText(code);
    return text != nullptr ? text : "(UnKnown)";
}
