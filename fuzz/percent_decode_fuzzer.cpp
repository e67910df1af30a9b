// The percent decoder on any text: it never reads past the input and never
// makes the text longer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/percent_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string output = "kept";
    const uint32_t code = PercentDecode(output, input);
    if (input.empty() ? code != 87 || output != "kept" : code != 0 || output.size() > input.size()) {
        abort();
    }
    return 0;
}
