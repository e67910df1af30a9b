// The package on any bytes: written to a file and unpacked through the
// unpack step's own loop into a fresh folder, which is removed afterwards.
// Nothing may appear outside that folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/scratch_folder.h"
#include "steps/unpack_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    const std::string& work = ScratchFolder();
    const std::string archive = work + "/package.zip";
    const std::string out = work + "/out";
    std::ofstream(archive, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    fs::create_directory(out);
    (void)UnpackArchive(archive, out);
    size_t entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(work)) {
        (void)entry;
        ++entries;
    }
    if (entries != 2) abort();  // an item written beside the base folder
    fs::remove_all(out);
    return 0;
}
