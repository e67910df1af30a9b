#pragma once

#include <cstdint>
#include <string>

// "(Cannot connect)" for 12029 and so on; "(UnKnown)" for any other code.
std::string InternetErrorText(uint32_t code);
