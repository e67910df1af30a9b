#pragma once

#include <cstdint>
#include <string>

// Decodes every "%" and two following bytes of input into output.
// Returns 87 for an empty input (output unchanged), else 0.
uint32_t PercentDecode(std::string& output, const std::string& input);
