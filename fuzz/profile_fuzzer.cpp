// The settings reader on any file, asked what the logger asks it, also with
// buffers too small for the value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz/scratch_folder.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = ScratchFolder() + "/Kestrune.ini";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    (void)platform::GetPrivateProfileInt("LOG", "LOG_KEEP_DAYS", 0, file);
    for (const size_t bufferSize : {size_t{1}, size_t{8}, size_t{260}}) {
        char buffer[260];
        memset(buffer, 'x', sizeof buffer);
        const size_t copied =
            platform::GetPrivateProfileString("LOG", "LOG_FOLDER", "", buffer, bufferSize, file);
        // The value's own bytes may hold a zero; the copy ends at the size asked for.
        if (copied >= bufferSize || buffer[copied] != '\0') abort();
    }
    return 0;
}
