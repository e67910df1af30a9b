#include "net/percent_decode.h"

namespace {

// A digit's value as the decoder has always read it: letters by their
// upper-case position (A and a are 10), the rest from "0". The comparison is
// on the signed byte, so bytes from 0x80 up take the second branch.
int DigitValue(char c) {
    const signed char s = static_cast<signed char>(c);
    return s >= 'A' ? (s & 0xDF) - 55 : s - 48;
}

}  // namespace

uint32_t PercentDecode(std::string& output, const std::string& input) {
    if (input.empty()) return 87;  // invalid parameter
    std::string decoded;
    decoded.reserve(input.size());
    for (size_t i = 0; i < input.size();) {
        // An escape cut short by the end of the input stays as it is.
        if (input[i] != '%' || i + 2 >= input.size()) {
            decoded += input[i++];
            continue;
        }
        const int value = 16 * DigitValue(input[i + 1]) + DigitValue(input[i + 2]);
        decoded += static_cast<char>(static_cast<unsigned char>(value & 0xFF));
        i += 3;
    }
    output = decoded;
    return 0;
}
