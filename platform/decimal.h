#pragma once
// Decimal digits read as a number, the one way every text of the system
// that holds one (a port, a length, a range, a journal's count) is read.
// Plain logic, shared by the platform layer and everything above it.

#include <cstddef>
#include <cstdint>
#include <string>

// The run of digits at text[at]: "12 x" at 0 -> 12, at 2. False when there
// is none, or when it is longer than maxDigits (at is then anywhere).
inline bool ParseDecimal(const std::string& text, size_t& at, size_t maxDigits, uint64_t& value) {
    const size_t start = at;
    uint64_t number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (at - start == maxDigits) return false;
        number = number * 10 + static_cast<uint64_t>(text[at] - '0');
        ++at;
    }
    if (at == start) return false;
    value = number;
    return true;
}

// The whole text as digits: "123" -> 123; false for "", "1a" or more than maxDigits.
inline bool ParseDecimal(const std::string& text, size_t maxDigits, uint64_t& value) {
    size_t at = 0;
    return ParseDecimal(text, at, maxDigits, value) && at == text.size();
}
